// The print job and the byte translation, run on the script host: the bytes
// the printer receives, the files written, the questions and messages on the
// bottom row.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/script/script.hpp"
#include "host/terminal/disk.hpp"
#include "print/print.hpp"
#include "viewer/console.hpp"

using host::Batch;
using host::Key;
using host::ScriptConfig;
using host::ScriptHost;
namespace keys = host::keys;
namespace fs = std::filesystem;

namespace {

constexpr char formFeed = '\f';
constexpr int bottom = 25;

std::string printed(const ScriptHost& h) { return std::string(h.printer().begin(), h.printer().end()); }

// Body lines "Line n", each with its line end, as the manuscript holds them.
std::string body(int from, int to) {
    std::string out;
    for (int n = from; n <= to; ++n) out += "Line " + std::to_string(n) + "\r";
    return out;
}

// The same lines as they reach the printer or a file.
std::string sent(int from, int to) {
    std::string out;
    for (int n = from; n <= to; ++n) out += "Line " + std::to_string(n) + "\r\n";
    return out;
}

std::string lineEnds(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\r\n";
    return out;
}

std::string pageLengthCommand(int n) { return std::string{'\x1b', 'C', static_cast<char>(n)}; }

// Page number right-aligned in 73 columns, "." in column 74, five empty lines.
std::string header(int page) {
    std::string n = std::to_string(page);
    return std::string(73 - n.size(), ' ') + n + "." + lineEnds(6);
}

// Manuscript bytes as a file or the printer gets them when nothing but line
// ends need translating.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\r' ? std::string("\r\n") : std::string(1, c);
    return out;
}

std::vector<Key> answer(const std::string& text) {
    std::vector<Key> k = host::typed(text);
    k.push_back(keys::enter);
    return k;
}

std::vector<Key> repeated(Key k, int n) { return std::vector<Key>(static_cast<std::size_t>(n), k); }

ScriptConfig withManuscript(char kind, const std::string& text) {
    ScriptConfig cfg;
    cfg.manuscript = std::string(1, kind) + "Title\r" + text;
    return cfg;
}

bool shown(const ScriptHost& h, const std::string& message) {
    for (const std::string& row : h.delayRows()) {
        if (row.rfind(message + " ", 0) == 0) return true;
    }
    return false;
}

std::string bottomRow(const ScriptHost& h, std::size_t snapshot) { return h.snapshots().at(snapshot).row(bottom); }

// A fresh folder for the files of one test, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        static int serial = 0;
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = fs::temp_directory_path() /
               ("folio-print-" + std::to_string(stamp) + "-" + std::to_string(++serial));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
    bool exists(const std::string& name) const { return fs::exists(path / name); }
    bool empty() const { return fs::is_empty(path); }
};

// --- the byte translation ---------------------------------------------------

TEST(EmitByte, translatesForPrinterAndFile) {
    struct Case {
        const char* name;
        bool toFile, epsonCodes, styleCodesToFile;
        std::string in, out;
    };
    const std::string styled = {'a', 3, 'b', 4, 13};
    const std::string italicsAndEmphasis = {16, 'x', 17, 6, 'y', 5};
    const std::string eight(8, ' ');
    const std::string passThrough = {10, 12, static_cast<char>(255), 15};
    const Case cases[] = {
        {"printer, Epson", false, true, false, styled, {'a', 27, '-', 1, 'b', 27, '-', 0, 13, 10}},
        {"printer, plain", false, false, false, styled, "ab\r\n"},
        {"printer, Epson italics", false, true, false, italicsAndEmphasis,
         {27, '4', 'x', 27, '5', 27, 'E', 'y', 27, 'F'}},
        {"printer, plain italics", false, false, false, italicsAndEmphasis, "xy"},
        {"file, style bytes", true, false, true, styled, {'a', 3, 'b', 4, 13, 10}},
        {"file, no style bytes", true, true, false, styled, "ab\r\n"},
        {"file, style bytes italics", true, true, true, italicsAndEmphasis, italicsAndEmphasis},
        {"printer, tabs", false, true, false, "\tA\tBC\t", eight + "A" + eight + "BC" + eight},
        {"file, tabs", true, false, true, "x\t\ty", "x" + eight + eight + "y"},
        {"printer, other bytes", false, true, false, passThrough, passThrough},
        {"file, other bytes", true, false, false, passThrough, passThrough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(ScriptConfig{});
        h.call([&] {
            print::job = {};
            print::job.toFile = c.toFile;
            print::job.epsonCodes = c.epsonCodes;
            print::job.styleCodesToFile = c.styleCodesToFile;
            viewer::assignFile(print::job.printOutput, "LPT1");
            viewer::rewriteFile(print::job.printOutput);
            for (char b : c.in) {
                print::emitByte(static_cast<std::uint8_t>(b));
                EXPECT_FALSE(print::job.writeFailed);
            }
            viewer::closeFile(print::job.printOutput);
            EXPECT_EQ(viewer::ioResult(), 0);
        });
        EXPECT_EQ(printed(h), c.out);
    }
}

TEST(EmitByte, aStyleCodeThatWritesNothingReportsAnEarlierFailure) {
    for (bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "file rules" : "printer rules");
        ScriptConfig cfg;
        cfg.printerWritesFail = true;
        ScriptHost h(cfg);
        h.call([&] {
            print::job = {};
            print::job.toFile = toFile;
            print::job.epsonCodes = false;
            print::job.styleCodesToFile = false;
            viewer::assignFile(print::job.printOutput, "LPT1");
            viewer::rewriteFile(print::job.printOutput);
            ASSERT_EQ(viewer::ioResult(), 0);
            // A full buffer goes out at once, and the device refuses it.
            std::uint8_t block[128];
            for (std::uint8_t& b : block) b = 'x';
            viewer::writeBytes(print::job.printOutput, block, sizeof block);
            print::emitByte(viewer::underlineOn);
            EXPECT_TRUE(print::job.writeFailed);
            print::emitByte(viewer::underlineOff);
            EXPECT_FALSE(print::job.writeFailed);  // the error was taken with the byte before
            viewer::closeFile(print::job.printOutput);
            viewer::ioResult();
        });
        EXPECT_TRUE(h.printer().empty());
    }
}

TEST(PrinterReady, looksOnlyAtBusyPaperSelectedAndError) {
    struct Case {
        std::uint8_t status;
        bool ready;
    };
    const Case cases[] = {
        {0x90, true},  {0xD0, true},  {0x91, true},  {0x96, true},   // acknowledge, time-out, reserved ignored
        {0x10, false}, {0x80, false}, {0xB0, false}, {0x98, false},  // busy, not selected, no paper, error
        {0x00, false}, {0xFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        ScriptConfig cfg;
        cfg.printerStatus = c.status;
        ScriptHost h(cfg);
        bool ready = !c.ready;
        h.call([&] { ready = print::printerReady(); });
        EXPECT_EQ(ready, c.ready);
    }
}

// --- printer jobs -------------------------------------------------------------

TEST(PrintJob, wholeManuscriptPagesOnThePrinter) {
    struct Case {
        const char* name;
        int lines;
        std::vector<Key> lengthAnswer;
        std::string expected;
    };
    const Case cases[] = {
        {"130 lines on 66", 130, {keys::enter},
         pageLengthCommand(66) + header(1) + sent(1, 54) + formFeed + header(2) + sent(55, 108) + formFeed +
             header(3) + sent(109, 130) + lineEnds(38)},
        {"exactly two pages", 108, {keys::enter},
         pageLengthCommand(66) + header(1) + sent(1, 54) + formFeed + header(2) + sent(55, 108) + lineEnds(6)},
        // The last page is filled to the page length: 6 header lines, its
        // text, and empty lines to the top of the next sheet.
        {"one line a page on 13", 3, answer("13"),
         pageLengthCommand(13) + header(1) + sent(1, 1) + formFeed + header(2) + sent(2, 2) + formFeed + header(3) +
             sent(3, 3) + lineEnds(6)},
        {"eight lines a page on 20", 20, answer("20"),
         pageLengthCommand(20) + header(1) + sent(1, 8) + formFeed + header(2) + sent(9, 16) + formFeed + header(3) +
             sent(17, 20) + lineEnds(10)},
        {"two full pages on 20", 16, answer("20"),
         pageLengthCommand(20) + header(1) + sent(1, 8) + formFeed + header(2) + sent(9, 16) + lineEnds(6)},
        {"187 lines a page on 199", 200, answer("199"),
         pageLengthCommand(199) + header(1) + sent(1, 187) + formFeed + header(2) + sent(188, 200) + lineEnds(180)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(withManuscript('p', body(1, c.lines)));
        h.run({{keys::ch('p')}, {keys::ch('w')}, c.lengthAnswer, {keys::ch('n')}, {keys::ch('n')}});
        EXPECT_EQ(printed(h), c.expected);
        EXPECT_EQ(h.printerJobs(), 1);
        EXPECT_EQ(h.bells(), 0);
        EXPECT_FALSE(h.halted());
        // The view is where it was, and so is everything on the screen.
        const host::Snapshot& before = h.snapshots().front();
        const host::Snapshot& after = h.snapshots().back();
        EXPECT_EQ(after.state->lineNo, before.state->lineNo);
        EXPECT_EQ(after.state->drawPos, before.state->drawPos);
        for (int r = 1; r <= bottom; ++r) EXPECT_EQ(after.row(r), before.row(r)) << "row " << r;
    }
}

TEST(PrintJob, pageLengthFieldRefusesAndOffersAgain) {
    struct Case {
        std::vector<std::string> entries;
        std::vector<std::string> offered;  // what the field shows as each entry is typed
        int accepted;
    };
    const Case cases[] = {
        {{"12", "200", "0", "abc", "13"}, {"66", "12", "200", "0", "66"}, 13},
        {{"66"}, {"66"}, 66},
        {{"199"}, {"66"}, 199},
        // Beyond a byte, negative or not, the length stays as it was.
        {{"12", "300", "-5", "150"}, {"66", "12", "12", "12"}, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.front() + ".." + c.entries.back());
        ScriptHost h(withManuscript('p', body(1, 3)));
        std::vector<std::vector<Key>> batches = {{keys::ch('p')}, {keys::ch('w')}};
        for (const std::string& e : c.entries) batches.push_back(answer(e));
        batches.push_back({keys::ch('n')});
        batches.push_back({keys::ch('n')});
        h.run(batches);
        ASSERT_GE(h.snapshots().size(), 2 + c.entries.size());
        EXPECT_EQ(bottomRow(h, 2).substr(0, 23), "Printing page length:  ");
        for (std::size_t i = 0; i < c.offered.size(); ++i) {
            std::string field = c.offered[i] + std::string(5 - c.offered[i].size(), ' ');
            EXPECT_EQ(bottomRow(h, 2 + i).substr(23, 5), field) << "entry " << i;
        }
        EXPECT_EQ(printed(h).substr(0, 3), pageLengthCommand(c.accepted));
        EXPECT_EQ(h.snapshots().back().state->pageLength, c.accepted);
    }
}

TEST(PrintJob, aRefusedLengthLeftWithEscStaysInForce) {
    struct Case {
        const char* entry;
        int length;
        int fill;
    };
    // 12 leaves no room for text on a page: the job must not open with an
    // empty page. The 29 lines printed then fill to the printer's own next
    // page, at 36.
    for (const Case& c : {Case{"200", 200, 171}, Case{"12", 12, 7}}) {
        SCOPED_TRACE(c.entry);
        ScriptHost h(withManuscript('p', body(1, 30)));
        h.run({{keys::ch('p')}, {keys::ch('w')}, answer(c.entry), {keys::esc},
               {keys::ch('p')}, {keys::ch('s')}, {keys::ch('n')}});
        EXPECT_FALSE(h.halted());
        EXPECT_EQ(h.printerJobs(), 1);
        EXPECT_EQ(printed(h), pageLengthCommand(c.length) + header(1) + sent(1, 23) + lineEnds(c.fill));
    }
}

// The 39 Downs are more than the keyboard buffer holds: paced.
TEST(PrintJob, screenOnlySendsTheLinesInView) {
    ScriptHost h(withManuscript('p', body(1, 100)));
    h.run(std::vector<Batch>{host::paced(repeated(keys::down, 39)), {{keys::ch('p')}}, {{keys::ch('s')}},
                             {{keys::ch('n')}}});
    ASSERT_EQ(h.snapshots()[1].state->lineNo, 62);
    EXPECT_EQ(printed(h), pageLengthCommand(66) + header(1) + sent(40, 62) + lineEnds(37));
    EXPECT_EQ(h.snapshots().back().state->lineNo, 62);
    EXPECT_EQ(h.snapshots().back().row(2), h.snapshots()[1].row(2));
}

TEST(PrintJob, theRangeEndsAtTheEndOfTheText) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::vector<Key>> range;
        std::string lines;
        int fill;
    };
    const Case cases[] = {
        // Three lines on a 25-row screen: rows 5..24 lie past the last line.
        {"view past the last line", "One\rTwo\rThree\r", {{keys::ch('s')}}, "One\r\nTwo\r\nThree\r\n", 57},
        {"last line without a line end, screen", "One\rTwo\rThree", {{keys::ch('s')}}, "One\r\nTwo\r\nThree", 58},
        {"last line without a line end, whole", "One\rTwo\rThree", {{keys::ch('w')}, {keys::enter}, {keys::ch('n')}},
         "One\r\nTwo\r\nThree", 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(withManuscript('p', c.text));
        std::vector<std::vector<Key>> batches = {{keys::ch('p')}};
        batches.insert(batches.end(), c.range.begin(), c.range.end());
        batches.push_back({keys::ch('n')});
        h.run(batches);
        EXPECT_EQ(printed(h), pageLengthCommand(66) + header(1) + c.lines + lineEnds(c.fill));
        EXPECT_EQ(viewer::outOfRangeReads, 0u);
    }
}

TEST(PrintJob, headerKindDecidesTheFirstQuestion) {
    const std::string rangeQuestion = "<S>creen only or <W>hole manuscript ? ";
    const std::string destinationQuestion = "Send to <P>rinter or <F>ile ? ";
    const std::string expected = pageLengthCommand(66) + header(1) + sent(1, 5) + lineEnds(55);
    {
        SCOPED_TRACE("kind p: straight to the range, Del as S");
        ScriptHost h(withManuscript('p', body(1, 5)));
        h.run({{keys::ch('p')}, {keys::del}, {keys::ch('n')}});
        EXPECT_EQ(bottomRow(h, 1).substr(0, rangeQuestion.size()), rangeQuestion);
        EXPECT_EQ(printed(h), expected);
    }
    {
        SCOPED_TRACE("kind f: printer or file first, Down as P");
        ScriptHost h(withManuscript('f', body(1, 5)));
        h.run({{keys::ch('p')}, {keys::down}, {keys::del}, {keys::ch('n')}});
        EXPECT_EQ(bottomRow(h, 1).substr(0, destinationQuestion.size()), destinationQuestion);
        EXPECT_EQ(bottomRow(h, 2).substr(0, rangeQuestion.size()), rangeQuestion);
        EXPECT_EQ(printed(h), expected);
    }
}

// The question comes with the finished page, form feed and all, already at
// the printer: the buffer of the output is emptied before it is asked.
TEST(PrintJob, pauseAsksAfterEachFormFeedWithThePageAtThePrinter) {
    struct Case {
        const char* name;
        int lines;
        std::string length;
        std::vector<Key> answers;            // to each "Continue with next page"
        std::vector<std::string> atQuestion;  // the printer's bytes as each shows
        std::string all;
    };
    const std::string page1 = pageLengthCommand(20) + header(1) + sent(1, 8) + formFeed;
    const std::string page2 = page1 + header(2) + sent(9, 16) + formFeed;
    const std::string short1 = pageLengthCommand(13) + header(1) + sent(1, 1) + formFeed;
    const Case cases[] = {
        {"three pages, on to the last", 20, "20", {keys::ch('y'), keys::ch('y')}, {page1, page2},
         page2 + header(3) + sent(17, 20) + lineEnds(10)},
        {"stopped before the last", 20, "20", {keys::ch('y'), keys::ch('n')}, {page1, page2}, page2},
        {"stopped at the first", 3, "13", {keys::ch('n')}, {short1}, short1},
        {"on to the last of two", 2, "13", {keys::ch('y')}, {short1}, short1 + header(2) + sent(2, 2) + lineEnds(6)},
    };
    const std::string question = "Continue with next page ? (Y/N) ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(withManuscript('p', body(1, c.lines)));
        std::vector<std::vector<Key>> batches = {{keys::ch('p')}, {keys::ch('w')}, answer(c.length), {keys::ch('y')},
                                                 {keys::ch('n')}};
        for (const Key& k : c.answers) batches.push_back({k});
        h.run(batches);
        ASSERT_EQ(h.snapshots().size(), 5 + c.answers.size() + 1);
        for (std::size_t i = 0; i < c.atQuestion.size(); ++i) {
            const host::Snapshot& at = h.snapshots()[5 + i];
            EXPECT_EQ(at.row(bottom).substr(0, question.size()), question) << "question " << i + 1;
            EXPECT_EQ(printed(h).substr(0, at.printerBytes), c.atQuestion[i]) << "question " << i + 1;
        }
        EXPECT_EQ(printed(h), c.all);
        EXPECT_EQ(h.printerJobs(), 1);
        EXPECT_EQ(h.machine().openFiles(), 0);
        EXPECT_FALSE(h.halted());
    }
}

// A printer that stops while the page is still in the buffer: the job ends
// at the flush, with the message, instead of asking to go on.
TEST(PrintJob, aPrinterThatRefusesThePageBeforeThePauseEndsTheJob) {
    ScriptConfig cfg = withManuscript('p', body(1, 3));
    cfg.printerWritesFail = true;
    ScriptHost h(cfg);
    h.run({{keys::ch('p')}, {keys::ch('w')}, answer("13"), {keys::ch('y')}, {keys::ch('n')}, {keys::ch('y')}});
    EXPECT_EQ(h.bells(), 1);
    EXPECT_TRUE(shown(h, "   PRINTER NOT READY   "));
    for (const host::Snapshot& snap : h.snapshots())
        EXPECT_NE(snap.row(bottom).substr(0, 23), "Continue with next page");
    EXPECT_EQ(h.machine().openFiles(), 0);
}

// However a job ends, the printer is left in its normal state: the off code
// of every style the job left on follows the last byte of text, and nothing
// else is added. (A failed write is the one end that can send nothing more.)
TEST(PrintJob, everyJobEndsWithTheStylesOff) {
    const std::string uOn = "\x1b-\x01", uOff = std::string("\x1b-") + '\0', bOn = "\x1b" "E", bOff = "\x1b" "F";
    const std::string iOn = "\x1b" "4", iOff = "\x1b" "5";
    // Line 20 opens a passage that closes only on line 40; the view shows
    // lines 1..23, or 18..40 after 17 Downs.
    auto opened = [](const std::string& on, const std::string& off) {
        return body(1, 19) + on + "Line 20\r" + body(21, 39) + "Line 40" + off + "\r" + body(41, 60);
    };
    const std::string top = pageLengthCommand(66) + header(1) + sent(1, 19);
    const std::vector<Key> screenEpson = {keys::ch('p'), keys::ch('s'), keys::ch('y')};
    // One text line a page, italic from line 1 to the end of line 2; the
    // job stops at the question after page 1.
    const std::string italicTwo = "\x10Line 1\rLine 2\x11\rLine 3\r";
    const std::vector<Key> pausing = {keys::ch('p'), keys::ch('w'), keys::ch('1'), keys::ch('3'), keys::enter,
                                      keys::ch('y'), keys::ch('y')};
    const std::string stoppedAtPause = pageLengthCommand(13) + header(1) + iOn + sent(1, 1) + formFeed + iOff;
    struct Case {
        const char* name;
        std::string text;
        std::vector<Key> keys;  // one batch each
        std::string expected;
    };
    const Case cases[] = {
        {"screen only, ends inside underline", opened("\x03", "\x04"), screenEpson,
         top + uOn + sent(20, 23) + uOff + lineEnds(37)},
        {"screen only, ends inside bold", opened("\x06", "\x05"), screenEpson,
         top + bOn + sent(20, 23) + bOff + lineEnds(37)},
        {"screen only, ends inside italic", opened("\x10", "\x11"), screenEpson,
         top + iOn + sent(20, 23) + iOff + lineEnds(37)},
        {"screen only, ends inside all three", opened("\x03\x06\x10", "\x11\x05\x04"), screenEpson,
         top + uOn + bOn + iOn + sent(20, 23) + uOff + bOff + iOff + lineEnds(37)},
        {"screen only, without Epson codes", opened("\x03\x06\x10", "\x11\x05\x04"),
         {keys::ch('p'), keys::ch('s'), keys::ch('n')}, top + sent(20, 23) + lineEnds(37)},
        {"screen only, the passage closed in view", opened("\x03", "\x04"),
         [&] {
             std::vector<Key> k = repeated(keys::down, 17);
             k.insert(k.end(), screenEpson.begin(), screenEpson.end());
             return k;
         }(),
         pageLengthCommand(66) + header(1) + sent(18, 19) + uOn + sent(20, 39) + "Line 40" + uOff + "\r\n" +
             lineEnds(37)},
        {"N at the pause, inside italic", italicTwo,
         [&] {
             std::vector<Key> k = pausing;
             k.push_back(keys::ch('n'));
             return k;
         }(),
         stoppedAtPause},
        // Esc does nothing at a yes/no question: the question stays for N.
        {"Esc at the pause, then N, inside italic", italicTwo,
         [&] {
             std::vector<Key> k = pausing;
             k.push_back(keys::esc);
             k.push_back(keys::ch('n'));
             return k;
         }(),
         stoppedAtPause},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(withManuscript('p', c.text));
        std::vector<std::vector<Key>> batches;
        for (const Key& k : c.keys) batches.push_back({k});
        h.run(batches);
        EXPECT_EQ(printed(h), c.expected);
        EXPECT_EQ(h.printerJobs(), 1);
        EXPECT_EQ(h.machine().openFiles(), 0);
        EXPECT_FALSE(h.halted());
        if (c.keys.back().character == 'n' && c.keys[c.keys.size() - 2].character == 27) {
            const std::string question = "Continue with next page ? (Y/N) ";
            const auto& snaps = h.snapshots();
            EXPECT_EQ(snaps[snaps.size() - 2].row(bottom).substr(0, question.size()), question);
        }
    }
}

TEST(PrintJob, escWhileSendingStopsAfterTheByteInHand) {
    // The key arrives at the 300th poll; a poll comes before each byte.
    constexpr std::uint32_t polls = 300;
    const std::string text = body(1, 130);
    const std::string done = crlf(text.substr(0, polls - 1));
    {
        SCOPED_TRACE("printer");
        ScriptHost h(withManuscript('p', text));
        h.run(std::vector<Batch>{{{keys::ch('p')}}, {{keys::ch('w')}}, {{keys::enter}}, {{keys::ch('n')}},
                                 {{keys::ch('n')}}, {{keys::esc}, polls}});
        EXPECT_EQ(printed(h), pageLengthCommand(66) + header(1) + done);
        EXPECT_FALSE(h.halted());
        EXPECT_EQ(h.machine().openFiles(), 0);
    }
    {
        // Stopped inside a bold passage: the printer gets its off code.
        SCOPED_TRACE("printer, inside bold");
        const std::string bold = "\x06" + text;
        ScriptHost h(withManuscript('p', bold));
        h.run(std::vector<Batch>{{{keys::ch('p')}}, {{keys::ch('w')}}, {{keys::enter}}, {{keys::ch('n')}},
                                 {{keys::ch('y')}}, {{keys::esc}, polls}});
        EXPECT_EQ(printed(h), pageLengthCommand(66) + header(1) + "\x1b" "E" + crlf(text.substr(0, polls - 2)) +
                                  "\x1b" "F");
        EXPECT_EQ(h.machine().openFiles(), 0);
    }
    {
        SCOPED_TRACE("file");
        ScriptConfig cfg = withManuscript('f', text);
        ScriptHost h(cfg);
        h.run(std::vector<Batch>{{{keys::ch('p')}}, {{keys::ch('f')}}, {{keys::ch('w')}}, {{keys::ch('y')}},
                                 {{keys::enter}}, {{keys::esc}, polls}});
        EXPECT_EQ(h.files().at("OUTFILE"), done);
        EXPECT_FALSE(h.halted());
        EXPECT_EQ(h.machine().openFiles(), 0);
    }
}

TEST(PrintJob, escInTheDialogueEndsOnlyTheJob) {
    struct Case {
        const char* where;
        std::vector<std::vector<Key>> keys;
    };
    const Case cases[] = {
        {"printer or file", {{keys::ch('p')}, {keys::esc}}},
        {"screen or whole", {{keys::ch('p')}, {keys::ch('p')}, {keys::esc}}},
        {"page length", {{keys::ch('p')}, {keys::ch('p')}, {keys::ch('w')}, {keys::esc}}},
        {"file name", {{keys::ch('p')}, {keys::ch('f')}, {keys::ch('w')}, {keys::ch('y')}, {keys::esc}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ScriptConfig cfg = withManuscript('f', body(1, 5));
        ScriptHost h(cfg);
        h.run(c.keys);
        EXPECT_FALSE(h.halted());
        EXPECT_EQ(h.printerJobs(), 0);
        EXPECT_TRUE(h.files().empty());
        EXPECT_EQ(h.snapshots().back().row(bottom).substr(8, 9), "<P>rint, ");
    }
}

TEST(PrintJob, printerFailures) {
    struct Case {
        const char* name;
        std::uint8_t status;
        bool writesFail;
        int lines;
    };
    const Case cases[] = {
        {"not ready", 0x00, false, 5},
        {"out of paper", 0xB0, false, 5},
        {"writes fail mid-job", 0x90, true, 23},
        {"writes fail at the end", 0x90, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptConfig cfg = withManuscript('p', body(1, c.lines));
        cfg.printerStatus = c.status;
        cfg.printerWritesFail = c.writesFail;
        ScriptHost h(cfg);
        h.run({{keys::ch('p')}, {keys::ch('s')}, {keys::ch('n')}});
        EXPECT_EQ(h.bells(), 1);
        EXPECT_TRUE(shown(h, "   PRINTER NOT READY   "));
        EXPECT_EQ(h.delayRows().size(), 1u);
        EXPECT_TRUE(h.printer().empty());
        EXPECT_EQ(h.machine().openFiles(), 0);
        EXPECT_FALSE(h.halted());
        // Not ready: nothing opened and the Epson question never came.
        EXPECT_EQ(h.printerJobs(), c.writesFail ? 1 : 0);
    }
}

// --- file jobs ----------------------------------------------------------------

TEST(PrintJob, aFileGetsTheBareText) {
    ScriptConfig cfg = withManuscript('f', body(1, 130));
    ScriptHost h(cfg);
    h.run({{keys::ch('p')}, {keys::ch('f')}, {keys::ch('w')}, {keys::ch('y')}, {keys::enter}});
    EXPECT_EQ(h.files().at("OUTFILE"), sent(1, 130));
    EXPECT_EQ(bottomRow(h, 4).substr(0, 14), "Send to file: ");
    EXPECT_EQ(bottomRow(h, 4).substr(14, 28), "OUTFILE" + std::string(21, ' '));
    EXPECT_TRUE(h.printer().empty());
    EXPECT_EQ(h.bells(), 0);
    EXPECT_EQ(h.machine().openFiles(), 0);
}

TEST(PrintJob, markersAndStyleCodesOnEveryOutput) {
    // A line with a marker carrying an emphasis code, a tab, and underlining.
    const std::string text = std::string("\x0f\x06") + "12Pick\x05\r\tA\x03u\x04\r";
    const std::string eight(8, ' ');
    struct Case {
        const char* name;
        std::vector<std::vector<Key>> keys;
        std::string file, printer;
    };
    const Case cases[] = {
        {"file, style bytes", {{keys::ch('f')}, {keys::ch('s')}, {keys::ch('y')}, answer("styled.txt")},
         "\x06Pick\x05\r\n" + eight + "A\x03u\x04\r\n", ""},
        {"file, no style bytes", {{keys::ch('f')}, {keys::ch('s')}, {keys::ch('n')}, answer("styled.txt")},
         "Pick\r\n" + eight + "Au\r\n", ""},
        {"printer, Epson", {{keys::ch('p')}, {keys::ch('s')}, {keys::ch('y')}}, "",
         pageLengthCommand(66) + header(1) + "\x1b" "EPick\x1b" "F\r\n" + eight + "A\x1b-\x01u\x1b-" +
             std::string(1, '\0') + "\r\n" + lineEnds(58)},
        {"printer, plain", {{keys::ch('p')}, {keys::ch('s')}, {keys::ch('n')}}, "",
         pageLengthCommand(66) + header(1) + "Pick\r\n" + eight + "Au\r\n" + lineEnds(58)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptConfig cfg = withManuscript('f', text);
        ScriptHost h(cfg);
        std::vector<std::vector<Key>> batches = {{keys::ch('p')}};
        batches.insert(batches.end(), c.keys.begin(), c.keys.end());
        h.run(batches);
        if (!c.file.empty()) {
            EXPECT_EQ(h.files().at("styled.txt"), c.file);
        }
        EXPECT_EQ(printed(h), c.printer);
    }
}

// Existence is the name on the disk: a file that this user may write but
// not read exists too (as root the job runs with the permissions of
// another user), and a FIFO is asked about and then cannot be created
// rather than waited for.
TEST(PrintJob, anExistingFileIsOverwrittenOnlyOnYes) {
    const std::string question = "File already exists.  Overwrite ? (Y/N) ";
    struct Case {
        const char* what;
        mode_t mode;  // 0: a FIFO
        std::string afterYes;
    } cases[] = {
        {"readable", 0666, sent(1, 2)},
        {"write-only", 0222, sent(1, 2)},
        {"a FIFO", 0, ""},
    };
    for (const Case& c : cases) {
        for (char reply : {'n', 'y'}) {
            SCOPED_TRACE(std::string(c.what) + " " + reply);
            TempDir dir;
            if (c.mode) {
                dir.write("old.txt", "kept");
                fs::permissions(dir.path / "old.txt", static_cast<fs::perms>(c.mode));
            } else {
                ASSERT_EQ(::mkfifo((dir.path / "old.txt").c_str(), 0600), 0);
            }
            host::FolderDisk disk(dir.path.string());
            ScriptConfig cfg = withManuscript('f', body(1, 2));
            cfg.disk = &disk;
            ScriptHost h(cfg);
            int fsuid = ::geteuid() == 0 ? ::setfsuid(65534) : -1;  // as nobody, who cannot read it
            h.run({{keys::ch('p')}, {keys::ch('f')}, {keys::ch('w')}, {keys::ch('y')}, answer("old.txt"),
                   {keys::ch(reply)}});
            if (fsuid >= 0) ::setfsuid(static_cast<uid_t>(fsuid));
            EXPECT_EQ(bottomRow(h, 5).substr(0, question.size()), question);
            if (c.mode) {
                EXPECT_EQ(dir.read("old.txt"), reply == 'y' ? c.afterYes : "kept");
            } else {
                EXPECT_EQ(reply == 'y', shown(h, "File not found"));
            }
            EXPECT_EQ(h.machine().openFiles(), 0);
        }
    }
}

// Blanks around a name are no part of it, and blanks alone name no file;
// the printer named as the file, with no printer attached, says so as the
// printer does, before any question. (The field's keys, more than the
// keyboard buffer holds, are paced.)
TEST(PrintJob, fileNamesOfBlanksAndThePrinterDevice) {
    struct Case {
        const char* what;
        std::string name;
        std::string message;  // empty: written to out.txt
        int bells;
    } cases[] = {
        {"blanks around the name", "  out.txt  ", "", 0},
        {"blanks alone", "   ", "File not found", 0},
        {"LPT1, no printer", "LPT1", "   PRINTER NOT READY   ", 1},
        {"lpt1: with blanks, no printer", " lpt1: ", "   PRINTER NOT READY   ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptConfig cfg = withManuscript('f', body(1, 2));
        cfg.printerStatus = 0x00;
        ScriptHost h(cfg);
        std::vector<Key> field = repeated(keys::backspace, 7);
        std::vector<Key> typed = answer(c.name);
        field.insert(field.end(), typed.begin(), typed.end());
        h.run(std::vector<Batch>{{{keys::ch('p')}}, {{keys::ch('f')}}, {{keys::ch('w')}}, {{keys::ch('y')}},
                                 host::paced(field), {{keys::ch('y')}}});
        if (c.message.empty()) {
            EXPECT_EQ(h.files().at("out.txt"), sent(1, 2));
            EXPECT_EQ(h.files().size(), 1u);
        } else {
            EXPECT_TRUE(shown(h, c.message));
            EXPECT_TRUE(h.files().empty());
            EXPECT_FALSE(shown(h, "File already exists"));
        }
        EXPECT_EQ(h.bells(), c.bells);
        EXPECT_EQ(h.printerJobs(), 0);
        EXPECT_EQ(h.machine().openFiles(), 0);
    }
}

TEST(PrintJob, aFileThatCannotBeCreated) {
    struct Case {
        const char* name;
        std::vector<Key> field;
    };
    const Case cases[] = {
        {"no such folder", answer("nowhere/out.txt")},
        // The field cleared: an empty name is no file.
        {"empty name", [] {
             std::vector<Key> k = repeated(keys::backspace, 7);
             k.push_back(keys::enter);
             return k;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        host::FolderDisk disk(dir.path.string());
        ScriptConfig cfg = withManuscript('f', body(1, 2));
        cfg.disk = &disk;
        ScriptHost h(cfg);
        // A long name is more keys than the keyboard buffer holds: paced.
        h.run(std::vector<Batch>{{{keys::ch('p')}}, {{keys::ch('f')}}, {{keys::ch('w')}}, {{keys::ch('y')}},
                                 host::paced(c.field)});
        EXPECT_TRUE(shown(h, "File not found"));
        EXPECT_EQ(h.bells(), 0);
        EXPECT_TRUE(dir.empty());
        EXPECT_EQ(h.machine().openFiles(), 0);
    }
}

// A terminal is no file: a job to one (a terminal of the test's own, by its
// name or through /proc/self/fd, as /dev/tty would be the reader's own) is
// refused as a file that cannot be created, and the terminal gets nothing.
TEST(PrintJob, aFileJobToATerminalIsRefused) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master) | ::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    for (const std::string& name : {terminal, "/proc/self/fd/" + std::to_string(held)}) {
        SCOPED_TRACE(name);
        host::FolderDisk disk;
        ScriptConfig cfg = withManuscript('f', body(1, 2));
        cfg.disk = &disk;
        ScriptHost h(cfg);
        // The name is more keys than the keyboard buffer holds: paced.
        h.run(std::vector<Batch>{{{keys::ch('p')}}, {{keys::ch('f')}}, {{keys::ch('w')}}, {{keys::ch('y')}},
                                 host::paced(answer(name)), {{keys::ch('y')}}});
        EXPECT_TRUE(shown(h, "File not found"));
        EXPECT_EQ(h.machine().openFiles(), 0);
        char got[64];
        EXPECT_LE(::read(master, got, sizeof got), 0) << "the terminal was sent the text";
    }
    ::close(held);
    ::close(master);
}

TEST(PrintJob, aFullDiskIsReported) {
    // 130 lines fill the first buffer mid-job; 2 lines fail only at the close.
    for (int lines : {130, 2}) {
        SCOPED_TRACE(lines);
        host::FolderDisk disk;  // the real disk, where /dev/full takes no bytes
        ScriptConfig cfg = withManuscript('f', body(1, lines));
        cfg.disk = &disk;
        ScriptHost h(cfg);
        h.run({{keys::ch('p')}, {keys::ch('f')}, {keys::ch('w')}, {keys::ch('y')}, answer("/dev/full"),
               {keys::ch('y')}});
        EXPECT_EQ(h.bells(), 1);
        EXPECT_TRUE(shown(h, "Out of disk space"));
        EXPECT_EQ(h.delayRows().size(), 1u);
        EXPECT_EQ(h.machine().openFiles(), 0);
        EXPECT_FALSE(h.halted());
    }
}

TEST(PrintJob, lpt1TypedAsTheFileNameReachesThePrinter) {
    ScriptHost h(withManuscript('f', body(1, 2)));
    h.run({{keys::ch('p')}, {keys::ch('f')}, {keys::ch('w')}, {keys::ch('y')}, answer("lpt1"), {keys::ch('y')}});
    // A device always exists, so the overwrite question comes; then file rules.
    EXPECT_EQ(printed(h), sent(1, 2));
    EXPECT_EQ(h.machine().openFiles(), 0);
}

}  // namespace
