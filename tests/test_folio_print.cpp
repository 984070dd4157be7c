// folio-print: the printer model on small streams, cell by cell; then the
// program itself, its PDF read back by poppler's tools (pdftotext for the
// text and where it stands, pdffonts for the faces, pdfinfo for the paper),
// on streams the reader really sends and on made-up ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/script/script.hpp"
#include "pc/cp437.hpp"
#include "tools/compiler/compiler.hpp"
#include "tools/print/printer_model.hpp"
#include "viewer/manuscript.hpp"

using namespace std::string_literals;
namespace keys = host::keys;

namespace {

constexpr char esc = '\x1b';

// The page as lines of text: line n of the page is entry n, blanks at the
// end of each left out, and no entries after the last line with ink.
std::vector<std::string> pageLines(const tools::PrintedPage& page) {
    std::vector<std::string> out;
    for (const tools::PrintedLine& l : page.lines) {
        std::string text = tools::lineText(l);
        if (text.empty()) continue;
        // Growing to the line's own index plus one fills the lines passed over with empty strings,
        // so ink on entry 4 alone gives four empty entries before it. This relies on the lines
        // coming in rising order: a smaller index after a larger one would shrink the vector and
        // drop text already stored.
        out.resize(static_cast<std::size_t>(l.line) + 1);
        out[static_cast<std::size_t>(l.line)] = text;
    }
    return out;
}

// Line and column count from 1 here, as on the printer, while the stored line number and the cell
// index count from 0. The column must be at least 1, because 0 would pass the size check and then
// wrap round as an index.
const tools::PrintedCell& cellAt(const tools::PrintedPage& page, int line, int column) {
    // Static, because the function returns a reference: a line or column that holds nothing gets
    // this shared blank cell, which must outlive the call.
    static const tools::PrintedCell blank;
    for (const tools::PrintedLine& l : page.lines)
        if (l.line == line - 1 && static_cast<std::size_t>(column) <= l.cells.size())
            return l.cells[static_cast<std::size_t>(column - 1)];
    return blank;
}

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
// Builds the three bytes ESC C n. The braced list makes a string of single characters, so the
// value is one byte and not digits. It must not be 0, since ESC C 0 begins the form that gives the
// length in inches.
std::string pageLength(int n) { return {esc, 'C', static_cast<char>(n)}; }

// ---------------------------------------------------------------------------
// The printer model.

struct LayoutCase {
    const char* what;
    // In the tables a literal is split after a hex escape when the next character is itself a hex
    // digit, as in "\x1b" "C"; written together, the escape would take in the C. A zero byte
    // inside a literal stays in the string only with the s suffix, because without it the
    // conversion stops at that byte.
    std::string stream;
    // The tests that read the PDF back leave this empty and compare text alone; the model test
    // indexes it along with pages, so there the two must have the same size.
    std::vector<int> pageLengths;                  // one for each page
    std::vector<std::vector<std::string>> pages;  // the lines of each page
    // The number of codes the reading is expected to pass over, and below it whether the stream is
    // expected to end inside a code. The defaults let a row about plain text leave both out.
    unsigned skipped = 0;
    bool cut = false;
};

TEST(PrinterModel, StreamsPrintThesePages) {
    // A line filled to its last column. The wrap waits for the next character, so a CR LF straight
    // after the 80th gives no empty line, while an 81st character goes to the next line, or to the
    // next page when the line was the last one.
    const std::string eighty(80, 'a');
    const LayoutCase cases[] = {
        {"empty stream: one blank page", "", {66}, {{}}},
        {"CR LF lines, the paper fed out after them is no page", "one\r\ntwo\r\n" + std::string(70, '\n'), {66},
         {{"one", "two"}}},
        {"LF alone also returns the carriage", "ab\ncd\n", {66}, {{"ab", "cd"}}},
        {"CR goes back over the line; a blank leaves the cell as it is", "abcdef\rxy  z", {66}, {{"xycdzf"}}},
        {"a form feed at every page end", "p1\r\n\fp2\r\n\f", {66, 66}, {{"p1"}, {"p2"}}},
        {"two form feeds give a blank sheet between", "a\f\fb", {66, 66, 66}, {{"a"}, {}, {"b"}}},
        {"a page running past its length goes on on the next", pageLength(13) + std::string(14, '\n') + "x", {13, 13},
         {{}, {"", "x"}}},
        {"page length in inches", {esc, 'C', 0, 2, 'a', '\n'}, {12}, {{"a"}}},
        {"90 columns wrap into the next line", std::string(90, 'b'), {66},
         {{std::string(80, 'b'), std::string(10, 'b')}}},
        {"80 columns then a line end: no empty line between", eighty + "\r\nz", {66}, {{eighty, "z"}}},
        {"the wrap at the last line of a page starts the next page", pageLength(13) + std::string(12, '\n') + eighty + "c",
         {13, 13},
         {{"", "", "", "", "", "", "", "", "", "", "", "", eighty}, {"c"}}},
        {"a tab at column 1 goes to column 9", "\tX", {66}, {{spaces(8) + "X"}}},
        {"no tab stop before the margin from columns 73 and 77", spaces(72) + "\tY\r\n" + spaces(76) + "\tZ", {66},
         {{spaces(72) + "Y", spaces(76) + "Z"}}},
        {"from column 72 the tab stops at 73", spaces(71) + "\tW", {66}, {{spaces(72) + "W"}}},
        {"backspace: one column back, never before the first", "ab\bc\b\b\bd", {66}, {{"dc"}}},
        {"code page 437: box drawing, shades, blocks, accents",
         "\xc9\xcd\xbb\r\n\xba\xb0\xba\r\n\xc8\xcd\xbc \xb1\xb2\xdb\xdf \x82\x94\xe1 \xff!", {66},
         {{"╔═╗", "║░║", "╚═╝ ▒▓█▀ éöß  !"}}},
        {"ESC C mid-page: the page ends and the new length starts on this line",
         "top\r\n" + pageLength(13) + "next" + std::string(13, '\n') + "more", {66, 13, 13},
         {{"top"}, {"next"}, {"more"}}},
        {"ESC @: styles off and 66 lines again", pageLength(13) + "a\r\n" + "\x1b@" + "b", {13, 66}, {{"a"}, {"b"}}},
        {"an unknown ESC sequence is two bytes", "a\x1bzb\x1b\x1b" "c", {66}, {{"abc"}}, 2},
        {"known sequences by their length",
         "a\x1b!\x01" "b\x1bK\x03\x00xyz" "c\x1b*\x21\x02\x00" "123456d\x1b(U\x01\x00\x0a" "e\x1b" "D\x08\x10\x00" "f"s,
         {66}, {{"abcdef"}}, 5},
        {"pitch and other control codes are skipped and counted", "a\x0e" "b\x0f" "c\x12\x14\x7f" "d", {66},
         {{"abcd"}}, 5},
        {"a stream cut inside ESC K still gives its pages", "page one\f" "two\x1bK\x10\x00" "abc", {66, 66},
         {{"page one"}, {"two"}}, 1, true},
        {"a stream ending in ESC", "x\x1b", {66}, {{"x"}}, 1, true},
        {"a stream ending inside ESC C 0", "x\x1b" "C\x00"s, {66}, {{"x"}}, 1, true},
        {"ESC C 0 with an impossible length changes nothing", "\x1b" "C\x00\x17" "x"s, {66}, {{"x"}}, 1},
        {"blank pages keep the length they were fed at", "a\f" + pageLength(13) + "\f\fb", {66, 13, 13, 13},
         {{"a"}, {}, {}, {"b"}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        tools::PrintedDocument doc = tools::readPrinterStream(c.stream);
        // Fatal, because the loop below indexes doc.pages by the expected count; with fewer pages
        // it would read past the end. The checks inside the loop are not fatal, so one wrong page
        // does not hide the others.
        ASSERT_EQ(doc.pages.size(), c.pages.size());
        for (std::size_t p = 0; p < c.pages.size(); ++p) {
            // The length belongs to the page and not to the stream: where ESC C 13 comes after a
            // line on a 66 line page, the first page still reports 66 and the following ones 13.
            EXPECT_EQ(doc.pages[p].pageLength, c.pageLengths[p]) << "page " << p + 1;
            EXPECT_EQ(pageLines(doc.pages[p]), c.pages[p]) << "page " << p + 1;
        }
        // This counts codes and not bytes. In the row of known sequences ESC K takes three data
        // bytes from its count of 3, 0, and ESC * with two columns in mode 0x21 takes six, yet
        // each adds one, and the five sequences give 5. A wrong length would show as stray data
        // bytes in the text.
        EXPECT_EQ(doc.skippedCodes, c.skipped);
        // A sequence cut off by the end of the stream is counted as one skipped code as well, and
        // the pages before it must still be there.
        EXPECT_EQ(doc.cutShort, c.cut);
    }
}

// No stream feeds more pages than any job can: past the bound it is read
// no further, whether the pages carry ink or not.
TEST(PrinterModel, AStreamFeedsAtMostTheBoundOfPages) {
    const int most = tools::maxStreamPages;
    // Each form feed ends a page, so n of them leave the paper at page n + 1. A character after
    // most - 1 feeds is therefore on the last page allowed, and one after most feeds is on the
    // first page beyond it.
    const auto feeds = [](int n) { return std::string(static_cast<std::size_t>(n), '\f'); };
    struct Case {
        const char* what;
        std::string stream;
        // Paper fed out without ink also counts towards the bound. Exactly the bound of feeds
        // passes and collapses to a single blank page, while one feed more is refused although
        // nothing was printed.
        bool tooMany;
        std::size_t pages;  // when not too many
    } cases[] = {
        {"the bound of pages, the last with ink", feeds(most - 1) + "x", false, static_cast<std::size_t>(most)},
        {"one page more", feeds(most) + "x", true, 0},
        {"the bound fed, nothing on any page", feeds(most), false, 1},
        {"fed one page more, nothing on any", feeds(most + 1), true, 0},
        {"a line, then paper fed out far past the bound", "x" + feeds(10 * most), true, 0},
        {"pages of one line each, by line feeds", pageLength(1) + "x" + std::string(most, '\n') + "y", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tools::PrintedDocument doc = tools::readPrinterStream(c.stream);
        EXPECT_EQ(doc.tooManyPages, c.tooMany);
        // For a stream that was refused the number of pages is left open, so it is compared only
        // when the reading went to its end.
        if (!c.tooMany) EXPECT_EQ(doc.pages.size(), c.pages);
    }
}

struct StyleCase {
    const char* what;
    std::string stream;
    std::string styles;  // for each column from 1: '.' none, or the letters of b, i and u
};

// Writes one group for each column in the form the table uses: "." for no style, a bare letter for
// one, and brackets round several, as in "(bu)". The letters come in the fixed order b, i, u, so
// equal styles give equal strings. Columns past the end of the line come out as "." because cellAt
// hands back a blank cell.
std::string stylesOf(const tools::PrintedPage& page, std::size_t columns) {
    std::string out;
    for (std::size_t c = 1; c <= columns; ++c) {
        std::uint8_t s = cellAt(page, 1, static_cast<int>(c)).style;
        std::string letters;
        if (s & tools::styleBold) letters += 'b';
        if (s & tools::styleItalic) letters += 'i';
        if (s & tools::styleUnderline) letters += 'u';
        out += letters.empty() ? "." : letters.size() == 1 ? letters : "(" + letters + ")";
    }
    return out;
}

TEST(PrinterModel, StylesInEachCodeForm) {
    // In "\x1b-1a b\tc" the letters and the blank in columns 1 to 3 are underlined, the tab jumps
    // to column 9 without marking columns 4 to 8, and c is underlined again: "uuu.....u". In
    // "ab\b\bab\b_" both letters are struck twice and so become bold, then the underscore over b
    // adds the line: "b(bu)".
    const StyleCase cases[] = {
        {"the reader's codes: ESC E/F, ESC 4/5, ESC - 1/0 as bytes",
         "a\x1b" "Eb\x1b" "Fc\x1b" "4d\x1b" "5e\x1b-\x01" "f\x1b-\x00" "g"s, ".b.i.u."},
        {"underline with the digits", "\x1b-1ab\x1b-0c", "uu."},
        {"styles add up", "\x1b" "E\x1b" "4\x1b-\x01" "x\x1b" "F" "y", "(biu)(iu)"},
        {"ESC - with another n changes nothing and is counted", "\x1b-\x05" "a", "."},
        {"ESC @ switches every style off", "\x1b" "E\x1b-1a\x1b@b", "(bu)."},
        {"underlined blanks carry the line; a tab carries nothing", "\x1b-1a b\tc", "uuu.....u"},
        {"overstrike: the same character is bold, an underscore underlines", "ab\b\bab\b_", "b(bu)"},
        {"overstrike: a character over an underscore keeps the line", "_\bx", "u"},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.what);
        tools::PrintedDocument doc = tools::readPrinterStream(c.stream);
        ASSERT_EQ(doc.pages.size(), 1u);
        // A group in brackets is one cell.
        std::size_t columns = 0;
        // Counts the cells the expected string describes. At an opening bracket k jumps to the
        // closing one, and the step of the loop counts the group once, so "(biu)(iu)" gives 2 and
        // "uu." gives 3.
        for (std::size_t k = 0; k < c.styles.size(); ++k, ++columns)
            if (c.styles[k] == '(') k = c.styles.find(')', k);
        EXPECT_EQ(stylesOf(doc.pages[0], columns), c.styles);
    }
    // The table has no field for skipped codes, so the count for the underline code with a wrong
    // value is checked here.
    EXPECT_EQ(tools::readPrinterStream("\x1b-\x05" "a").skippedCodes, 1u);
    // Overstriking must not change the text: an underscore struck over b marks the cell and leaves
    // the b, and in the check below a character struck over an underscore takes its place.
    EXPECT_EQ(pageLines(tools::readPrinterStream("ab\b\bab\b_").pages[0]), std::vector<std::string>{"ab"});
    EXPECT_EQ(pageLines(tools::readPrinterStream("_\bx").pages[0]), std::vector<std::string>{"x"});
}

// ---------------------------------------------------------------------------
// The program, read back through poppler.

#ifdef FOLIO_PRINT

struct ProgramRun {
    // Stays at -1 when the program did not end by exiting, for instance when a signal killed it,
    // so a crash matches neither the expected 0 nor the expected 1.
    int exitCode = -1;
    std::string errors;
};

// Runs a program with standard input and output on files, standard error
// kept; `environment` entries "NAME=value" are added to this one's.
ProgramRun runProgram(const fixtures::ScratchDir& dir, const std::vector<std::string>& args, const std::string& input,
               const std::string& output, const std::vector<std::string>& environment = {}, int mask = -1) {
    // One fixed name in the scratch folder, truncated by each run. The text is copied into the
    // result before returning, so a later run, including one of a poppler tool, does not change
    // errors already collected.
    const std::string errFile = dir.file("stderr");
    pid_t pid = fork();
    if (pid == 0) {
        // Set in the child, so the umask of the test process stays as it was. A negative mask
        // means the child keeps the one it inherits. The capture files opened below are created
        // under it too.
        if (mask >= 0) umask(static_cast<mode_t>(mask));
        int in = open(input.c_str(), O_RDONLY);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit and not exit, because the child is a copy of the test program: exit would run its
        // exit handlers and flush its copied buffers a second time.
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // putenv keeps the pointer and does not copy the string. That is enough here, as the
        // strings live until execvp replaces the process, and execvp passes on the environment as
        // it stands at that moment.
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer. The other entries point into
        // args, which must therefore stay unchanged until the call.
        argv.push_back(nullptr);
        // A name without a slash is looked up in PATH, which lets the poppler tools be called by
        // their bare names. It returns only when the program could not be started, and the child
        // then ends with 127, the code a shell gives for a command not found.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("stderr")};
}

// folio-print with these arguments, its input from the file `input`.
ProgramRun folioPrint(const fixtures::ScratchDir& dir, std::vector<std::string> args, const std::string& input = "/dev/null",
               const std::vector<std::string>& environment = {}, int mask = -1) {
    // args is taken by value so that the program's path can be put in front without changing the
    // caller's list. Standard output goes to the file "stdout" in the scratch folder, where tests
    // read a PDF or help text that was written there.
    args.insert(args.begin(), FOLIO_PRINT);
    return runProgram(dir, args, input, dir.file("stdout"), environment, mask);
}

// The stream in a file, as a PDF on fanfold paper (or the paper given).
std::string toPdf(const fixtures::ScratchDir& dir, const std::string& stream, const std::string& paper = "fanfold") {
    // The input and the PDF have the same names on every call, so a PDF must be examined before
    // the next call overwrites it. A failed run is reported here but does not stop the test; the
    // path is returned all the same.
    dir.write("in.prn", stream);
    ProgramRun r = folioPrint(dir, {"--paper", paper, "-o", dir.file("out.pdf"), dir.file("in.prn")});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return dir.file("out.pdf");
}

// What a poppler tool prints about a PDF.
std::string popplerSays(const fixtures::ScratchDir& dir, std::vector<std::string> args) {
    // The answer passes through a file named "poppler", which is replaced at each call and left
    // out again by namesIn.
    ProgramRun r = runProgram(dir, args, "/dev/null", dir.file("poppler"));
    EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.errors;
    return dir.read("poppler");
}

struct PdfWord {
    // The box is in points, measured from the top left corner of the page with y growing
    // downwards, which is why a word's height on the page gives its line number directly.
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};
struct PdfPage {
    double width = 0, height = 0;
    std::vector<PdfWord> words;
};

// Reads the number after name=" in a tag; the 2 steps over the equals sign and the quote, and stod
// stops at the closing quote. A missing attribute gives NaN, which is near no expected value, so a
// later EXPECT_NEAR fails instead of comparing with 0.
double attribute(const std::string& tag, const std::string& name) {
    std::size_t at = tag.find(name + "=\"");
    return at == std::string::npos ? NAN : std::stod(tag.substr(at + name.size() + 2));
}

std::string unescaped(std::string s) {
    // &amp; has to come last. The text "&amp;lt;" stands for "&lt;"; if the ampersand were put
    // back first, the pass for &lt; would turn the result into "<".
    const std::pair<std::string, std::string> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                                            {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
    return s;
}

// Every word of every page with its box, as pdftotext -bbox finds them.
std::vector<PdfPage> pdfWords(const fixtures::ScratchDir& dir, const std::string& pdf) {
    std::string html = popplerSays(dir, {"pdftotext", "-bbox", pdf, "-"});
    std::vector<PdfPage> pages;
    // Goes from tag to tag in one pass. A "<" within a word's text is written as an entity, so
    // each "<" found does open a tag. The search resumes at the closing ">", and the end tags and
    // other elements match neither branch and are passed over.
    for (std::size_t at = 0; (at = html.find('<', at)) != std::string::npos;) {
        std::size_t close = html.find('>', at);
        std::string tag = html.substr(at, close - at + 1);
        if (tag.rfind("<page ", 0) == 0) {
            pages.push_back(PdfPage{attribute(tag, "width"), attribute(tag, "height"), {}});
        } else if (tag.rfind("<word ", 0) == 0 && !pages.empty()) {
            // The word's text runs from the end of its own tag to </word>, and the word belongs to
            // the page opened last; the test for an empty list keeps a word before any page from
            // reaching back().
            std::size_t end = html.find("</word>", close);
            pages.back().words.push_back(PdfWord{attribute(tag, "xMin"), attribute(tag, "yMin"),
                                                 attribute(tag, "xMax"), attribute(tag, "yMax"),
                                                 unescaped(html.substr(close + 1, end - close - 1))});
        }
        at = close;
    }
    return pages;
}

// The page's words put back on the printer's grid of 80 columns and lines
// of 1/6 inch, from where they stand: a word's column from its left edge,
// its line from the middle of its box. Blanks at line ends are left out.
constexpr double cell = 7.2, line = 12, textLeft = 18;

// The constants fit the 612 point width: 18 points of margin, 80 columns of 7.2 points, which is
// 576, and 18 points again. The result has the same shape as that of pageLines, so both can be
// compared with the same kind of table. It holds only for pages drawn at full size and not moved
// on the sheet, since no scale is taken into account.
std::vector<std::string> grid(const PdfPage& page) {
    std::map<int, std::u32string> rows;
    // With no words this stays at -1, and the vector made from last + 1 is then empty, as expected
    // for a blank page.
    int last = -1;
    for (const PdfWord& w : page.words) {
        // The middle of the box is half a line away from both neighbours, so small differences in
        // the box do not change the row: a middle at 42 points gives 3.5, which is entry 3, the
        // fourth line. The column is rounded instead, since a left edge at 90 points gives (90 -
        // 18) / 7.2 = 10 only up to rounding.
        int row = static_cast<int>(std::floor((w.yMin + w.yMax) / 2 / line));
        int column = static_cast<int>(std::lround((w.xMin - textLeft) / cell));
        std::u32string& r = rows[row];
        std::u32string text;
        // Decodes UTF-8 so that one character fills one cell; counting bytes would push the text
        // behind a three-byte box character two columns too far to the right. The input is taken
        // to be valid UTF-8, as nothing here checks the following bytes.
        for (std::size_t k = 0; k < w.text.size();) {
            unsigned char c = static_cast<unsigned char>(w.text[k]);
            int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            // The shift leaves just the payload bits of the first byte: 0x1F for two bytes, 0x0F
            // for three, 0x07 for four. For the bytes E2 94 8C the value goes from 0x2 to 0x94 to
            // 0x250C, the corner "┌".
            char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
            for (int j = 1; j < n; ++j) cp = (cp << 6) | (static_cast<unsigned char>(w.text[k + j]) & 0x3F);
            text += cp;
            k += static_cast<std::size_t>(n);
        }
        // Words can come in any order, so the row is widened with blanks only as far as this word
        // needs, and the gaps between words become the blanks that were printed there.
        if (r.size() < static_cast<std::size_t>(column) + text.size()) r.resize(column + text.size(), U' ');
        r.replace(static_cast<std::size_t>(column), text.size(), text);
        last = std::max(last, row);
    }
    // Rows without a word have no entry in the map and keep the empty string they get here, so
    // blank lines between printed ones stay in place.
    std::vector<std::string> out(static_cast<std::size_t>(last + 1));
    for (const auto& [row, text] : rows) {
        std::string utf8;
        for (char32_t c : text) pc::appendUtf8(utf8, c);
        while (!utf8.empty() && utf8.back() == ' ') utf8.pop_back();
        out[static_cast<std::size_t>(row)] = utf8;
    }
    return out;
}

// The fonts the PDF uses, by name, without the subset tag.
std::set<std::string> pdfFonts(const fixtures::ScratchDir& dir, const std::string& pdf) {
    std::string table = popplerSays(dir, {"pdffonts", pdf});
    std::set<std::string> names;
    // The table starts with a heading and a rule of dashes; the end of the rule's line is where
    // the rows begin. Without a rule the position is npos and the set stays empty.
    std::size_t at = table.find('\n', table.find("----"));
    for (std::size_t nl; at != std::string::npos && (nl = table.find('\n', at + 1)) != std::string::npos; at = nl) {
        std::string name = table.substr(at + 1, table.find(' ', at + 1) - at - 1);
        // An embedded subset is named like "ABCDEF+DejaVuSansMono", and what follows the plus is
        // the font. For a name without a plus, npos + 1 wraps to 0 and the whole name is kept.
        names.insert(name.substr(name.find('+') + 1));
    }
    return names;
}

// The size of each page in points, as pdfinfo gives it ("612 x 792").
std::vector<std::string> pageSizes(const fixtures::ScratchDir& dir, const std::string& pdf) {
    // Without a range pdfinfo gives the size of one page only; with -f and -l it prints one line
    // for each page. The upper end simply lies above the page count of any PDF made here.
    std::string info = popplerSays(dir, {"pdfinfo", "-f", "1", "-l", "100000", pdf});
    std::vector<std::string> sizes;
    std::istringstream lines(info);
    for (std::string l; std::getline(lines, l);) {
        std::size_t at = l.find(" size:");
        // Keeps lines such as "Page    1 size: 612 x 792 pts". The prefix with its blank drops
        // "Pages:" and "File size:", and the 6 added below is the length of " size:".
        if (l.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
        at = l.find_first_not_of(' ', at + 6);
        sizes.push_back(l.substr(at, l.find(" pts", at) - at));
    }
    return sizes;
}

// The stream the reader sends for a whole-manuscript job on the script host.
std::string readerStream(const std::string& manuscript, int length, bool epsonCodes) {
    host::ScriptConfig cfg;
    cfg.manuscript = manuscript;
    host::ScriptHost h(cfg);
    std::vector<host::Key> lengthAnswer = host::typed(std::to_string(length));
    // The backspaces go in ahead of the digits, to rub out a number already standing in the
    // answer; otherwise the digits would be added to it.
    lengthAnswer.insert(lengthAnswer.begin(), 5, keys::backspace);
    lengthAnswer.push_back(keys::enter);
    // Each group of keys answers one step of the print dialogue, so their order must follow the
    // order in which the reader asks. The last answer chooses whether the stream carries printer
    // codes.
    h.run({{keys::ch('p')}, {keys::ch('w')}, lengthAnswer, {keys::ch('n')}, {keys::ch(epsonCodes ? 'y' : 'n')}});
    // Copied by range, so zero bytes in the stream survive, and copied before the host goes out of
    // scope.
    return std::string(h.printer().begin(), h.printer().end());
}

// The header Folio prints on a page: the number ending in column 73, then ".".
std::string pageHeader(int page) {
    // The last digit stays in column 73 however long the number is: page 7 gets 72 blanks before
    // it and page 12 gets 71.
    std::string n = std::to_string(page);
    return spaces(73 - static_cast<int>(n.size())) + n + ".";
}

TEST(FolioPrint, TheReadersPagesComeOutAsPrinted) {
    fixtures::ScratchDir dir("folio-print");
    std::string manuscript = "pPrinted\r";
    std::vector<std::string> body;
    for (int n = 1; n <= 60; ++n) {
        // The number of blanks varies from 0 to 6, so the tab starts in different columns. The
        // expected text has eight blanks for it on every line, which a jump to the next tab stop
        // would not give.
        std::string text = "Line " + std::to_string(n) + spaces(n % 7) + "\tcolumn " + std::to_string(17 + n % 7);
        body.push_back(text.replace(text.find('\t'), 1, spaces(8)));
        // The control bytes in the manuscript switch styles and take up no column, so they are
        // missing from the expected body. What is compared is the text alone, and a style code
        // that printed something would shift the rest of the line.
        manuscript += "Line " + std::to_string(n) + spaces(n % 7) + "\x06\tcolumn\x05 \x03" +
                      std::to_string(17 + n % 7) + "\x04\r";
    }
    struct Case {
        int length;
        std::size_t textLines;  // on a full page
        std::string size;
    };
    // Both lengths leave 12 lines without text, so 66 lines hold 54 and 13 hold one. The height
    // follows at 12 points a line: 66 gives 792 and 13 gives 156.
    for (Case c : {Case{66, 54, "612 x 792"}, Case{13, 1, "612 x 156"}}) {
        SCOPED_TRACE(c.length);
        std::string pdf = toPdf(dir, readerStream(manuscript, c.length, true));
        std::vector<PdfPage> pages = pdfWords(dir, pdf);
        // Division rounded up: 60 lines at 54 a page are (60 + 53) / 54 = 2 pages, and at one a
        // page they are 60.
        std::size_t expectedPages = (body.size() + c.textLines - 1) / c.textLines;
        ASSERT_EQ(pages.size(), expectedPages);
        EXPECT_EQ(pageSizes(dir, pdf), std::vector<std::string>(expectedPages, c.size));
        for (std::size_t p = 0; p < pages.size(); ++p) {
            std::vector<std::string> expected = {pageHeader(static_cast<int>(p) + 1), "", "", "", "", ""};
            for (std::size_t k = p * c.textLines; k < body.size() && k < (p + 1) * c.textLines; ++k)
                expected.push_back(body[k]);
            EXPECT_EQ(grid(pages[p]), expected) << "page " << p + 1;
        }
    }
}

TEST(FolioPrint, SmallStreamsReadBackFromThePdf) {
    fixtures::ScratchDir dir("folio-print");
    // These rows repeat parts of the model's table through the whole program, to see that the
    // drawing puts the cells where the model has them. Page lengths are left empty because only
    // text is compared. The line of 85 x and five digits breaks after column 80, so five x and the
    // digits start the second line.
    const LayoutCase cases[] = {
        {"tabs at columns 1, 73 and 77", "\tA\r\n" + spaces(72) + "\tB\r\n" + spaces(76) + "\tC", {}, {{
             spaces(8) + "A", spaces(72) + "B", spaces(76) + "C"}}},
        {"a line of 90 columns", std::string(85, 'x') + "12345", {}, {{std::string(80, 'x'), "xxxxx12345"}}},
        {"an unknown ESC sequence", "before\x1bzafter", {}, {{"beforeafter"}}},
        {"a stream cut in an ESC sequence", "kept\r\n\x1b(U\x01", {}, {{"kept"}}},
        {"code page 437 boxes and blocks", "\xda\xc4\xc2\xbf\r\n\xb3\xdb\xb3\xb3\r\n\xc0\xc4\xc1\xd9 \xb0\xb1\xb2", {},
         {{"┌─┬┐", "│█││", "└─┴┘ ░▒▓"}}},
        {"styled text stays text", "\x1b" "Ebold\x1b" "F \x1b" "4italic\x1b" "5 \x1b-\x01under\x1b-\x00", {},
         {{"bold italic under"}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PdfPage> pages = pdfWords(dir, toPdf(dir, c.stream));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(grid(pages[0]), c.pages[0]);
    }
}

TEST(FolioPrint, EachStyleIsItsOwnFace) {
    fixtures::ScratchDir dir("folio-print");
    // One stream passes through all four combinations: plain, bold, bold with italic added, and
    // italic alone once bold is switched off, so that each of the four faces is needed once.
    const std::string all = "plain \x1b" "Ebold \x1b" "4bold italic\x1b" "F italic\x1b" "5";
    EXPECT_EQ(pdfFonts(dir, toPdf(dir, all)),
              (std::set<std::string>{"DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSansMono-Oblique",
                                     "DejaVuSansMono-BoldOblique"}));
    // Underlining needs no face of its own, so the plain one is all the PDF may name. The line
    // after this shows that a face not used on the page is not listed either, not even the regular
    // one.
    EXPECT_EQ(pdfFonts(dir, toPdf(dir, "plain \x1b-1underlined\x1b-0")), std::set<std::string>{"DejaVuSansMono"});
    EXPECT_EQ(pdfFonts(dir, toPdf(dir, "\x1b" "4only italic")), std::set<std::string>{"DejaVuSansMono-Oblique"});
}

// The pages are drawn in the faces fontconfig names where folio-print runs,
// even when they are not the ones it named where folio-print was built:
// here a configuration that hides DejaVu Sans Mono and gives its name to
// DejaVu Sans (the folder is where Debian's fonts-dejavu packages put both).
TEST(FolioPrint, TheFacesAreTheOnesFontconfigNamesWhereItRuns) {
    fixtures::ScratchDir dir("folio-print");
    // The edit at scan time renames the family while the folder is being read, so a request for
    // DejaVu Sans Mono finds the proportional files. The cache folder lies in the scratch folder,
    // which keeps the changed names out of the user's own font cache.
    dir.write("fonts.conf",
              "<?xml version=\"1.0\"?><fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>" +
                  dir.file("cache") +
                  "</cachedir><selectfont><rejectfont><glob>*/DejaVuSansMono*</glob><glob>*Condensed*</glob>"
                  "</rejectfont></selectfont><match target=\"scan\"><test name=\"family\"><string>DejaVu Sans"
                  "</string></test><edit name=\"family\" mode=\"assign\" binding=\"same\"><string>DejaVu Sans Mono"
                  "</string></edit></match></fontconfig>");
    dir.write("in.prn", "plain \x1b" "Ebold \x1b" "4bold italic\x1b" "F italic\x1b" "5");
    ProgramRun r = folioPrint(dir, {"-o", dir.file("out.pdf"), dir.file("in.prn")}, "/dev/null",
                              {"FONTCONFIG_FILE=" + dir.file("fonts.conf")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // The PDF carries the name from the font file itself and not the family asked for, so these
    // names show which files were really opened.
    EXPECT_EQ(pdfFonts(dir, dir.file("out.pdf")),
              (std::set<std::string>{"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique"}));
}

// The printed page on a sheet: centred, and smaller only when it does not fit.
TEST(FolioPrint, PaperSizes) {
    fixtures::ScratchDir dir("folio-print");
    struct Case {
        std::string paper;
        int length;
        std::string size;
        // The scale is that of the printed page, and left and top are the sheet's margins in
        // points around the page after scaling.
        double scale, left, top;  // where the printed page stands on the sheet
    };
    // A4 is narrower than the 612 points of the printed page, so the width decides: the scale is
    // about 0.973, a 66 line page becomes about 770.4 points high, and the 71.5 left over are
    // split into about 35.8 above and below.
    const double a4Scale = 595.276 / 612;
    // A page of 100 lines is 1200 points high and is shrunk to 0.66 on a letter sheet, which makes
    // it 403.92 wide with 104.04 on each side. A page of 13 lines stays at full size there and
    // only moves down by (792 - 156) / 2 = 318 points. Fanfold paper takes the page's own height,
    // so nothing is moved or scaled.
    const Case cases[] = {
        {"fanfold", 66, "612 x 792", 1, 0, 0},
        {"fanfold", 100, "612 x 1200", 1, 0, 0},
        {"letter", 66, "612 x 792", 1, 0, 0},
        {"letter", 13, "612 x 792", 1, 0, (792 - 156) / 2.0},
        {"letter", 100, "612 x 792", 792.0 / 1200, (612 - 612 * 792.0 / 1200) / 2, 0},
        {"a4", 66, "595.276 x 841.89", a4Scale, 0, (841.89 - 792 * a4Scale) / 2},
        {"a4", 13, "595.276 x 841.89", a4Scale, 0, (841.89 - 156 * a4Scale) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper + " " + std::to_string(c.length));
        // "X" in column 11 of line 4.
        std::string pdf = toPdf(dir, pageLength(c.length) + "\r\n\r\n\r\n" + spaces(10) + "X", c.paper);
        EXPECT_EQ(pageSizes(dir, pdf), std::vector<std::string>{c.size});
        std::vector<PdfPage> pages = pdfWords(dir, pdf);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].words.size(), 1u);
        const PdfWord& x = pages[0].words[0];
        // At full size ten columns of 7.2 after the margin of 18 put the left edge at 90 points,
        // and three lines of 12 plus half a line put the middle at 42. The offset is added after
        // scaling, because it is measured on the sheet.
        EXPECT_NEAR(x.xMin, c.left + (textLeft + 10 * cell) * c.scale, 0.05);
        EXPECT_NEAR(x.xMax - x.xMin, cell * c.scale, 0.05);
        EXPECT_NEAR(x.yMax - x.yMin, line * c.scale, 0.05) << "a glyph is as tall as its line";
        EXPECT_NEAR((x.yMin + x.yMax) / 2, c.top + (3 * line + line / 2) * c.scale, 0.05);
    }
}

TEST(FolioPrint, ErrorsAreOneLineAndLeaveTheOutputAlone) {
    fixtures::ScratchDir dir("folio-print");
    dir.write("good.prn", "text\r\n");
    dir.write("existing.pdf", "keep me");
    // A configuration without any font folder, so fontconfig finds no font at all and the lookup
    // of the first face must fail.
    dir.write("fonts.conf", "<?xml version=\"1.0\"?><fontconfig></fontconfig>");
    const std::string good = dir.file("good.prn"), existing = dir.file("existing.pdf");
    const std::string noFonts = "FONTCONFIG_FILE=" + dir.file("fonts.conf");
    struct Case {
        std::vector<std::string> args;
        std::string error;
        std::vector<std::string> environment;
    };
    // Each row names an output whose content is known, or one that cannot be made, so a failure at
    // any stage, from options to input, fonts and writing, can be checked in the same way. A row
    // needs at least two arguments, since the trace below reads the first two.
    const Case cases[] = {
        {{dir.file("missing.prn"), "-o", existing},
         "folio-print: cannot read " + dir.file("missing.prn") + ": No such file or directory\n", {}},
        {{dir.path(), "-o", existing}, "folio-print: cannot read " + dir.path() + ": Is a directory\n", {}},
        {{good, "-o", dir.file("no/such/out.pdf")},
         "folio-print: cannot write " + dir.file("no/such/out.pdf") + ": No such file or directory\n", {}},
        {{good, "-o", existing},
         "folio-print: the font DejaVu Sans Mono (regular) is not installed (Debian packages fonts-dejavu-core and "
         "fonts-dejavu-extra)\n",
         {noFonts}},
        {{good, "--paper", "a3", "-o", existing}, "folio-print: unknown paper \"a3\": --paper fanfold, a4 or letter\n", {}},
        {{good, "-pa3", "-o", existing}, "folio-print: unknown paper \"a3\": --paper fanfold, a4 or letter\n", {}},
        {{good, "--colour", "-o", existing}, "folio-print: unknown option --colour; folio-print --help lists the options\n", {}},
        {{good, "--papr=a4", "-o", existing}, "folio-print: unknown option --papr; did you mean --paper?\n", {}},
        {{good, "-paper", "a4", "-o", existing}, "folio-print: unknown option -paper; did you mean --paper?\n", {}},
        {{good, "--output", existing, "--help=me"}, "folio-print: --help takes no value; write --help alone\n", {}},
        {{good, good, "-o", existing}, "folio-print: more than one stream (" + good + ", " + good + "): print one at a time\n", {}},
        {{good, "-o"}, "folio-print: -o needs a value: -o FILE\n", {}},
        {{good, "--paper="}, "folio-print: --paper needs a value: --paper PAPER\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ProgramRun r = folioPrint(dir, c.args, "/dev/null", c.environment);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.errors, c.error);
        // Checked after every run, so that a row that damaged the file is named by its own trace.
        EXPECT_EQ(dir.read("existing.pdf"), "keep me");
    }
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.insert(e.path().filename().string());
    // "stdout" and "stderr" are the captures runProgram makes. No poppler tool runs in this test,
    // so its capture is not expected here.
    EXPECT_EQ(files, (std::set<std::string>{"good.prn", "existing.pdf", "fonts.conf", "stdout", "stderr"}))
        << "no temporary file is left behind";
}

// The names in the folder other than the captures of the runs.
std::set<std::string> namesIn(const fixtures::ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        std::string n = e.path().filename().string();
        if (n != "stdout" && n != "stderr" && n != "poppler") names.insert(n);
    }
    return names;
}

mode_t modeOf(const std::string& path) {
    // lstat looks at the name itself and does not follow a link, which is what lets the tests see
    // that a link is still a link. A missing file gives 0, which is no file type, so the checks on
    // the type fail for it.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The binder's rules for outputs: never an input under any name, never a
// device, a FIFO, a folder or a link to nothing; the device nodes are the
// test's own, made in its folder.
TEST(FolioPrint, OutputsThatAreInputsOrSpecialFilesAreRefusedAndLeftAlone) {
    fixtures::ScratchDir dir("print-refuse");
    dir.write("in.prn", "text\r\n");
    const std::string in = dir.file("in.prn");
    // A hard link has nothing in its name or type that points to the input; only the identity of
    // the file behind it does. The symbolic link below reaches the same file by another way.
    std::filesystem::create_hard_link(in, dir.file("hard"));
    std::filesystem::create_symlink(in, dir.file("soft"));
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    std::filesystem::create_directory(dir.file("folder"));
    // Opening a FIFO for writing normally waits until someone reads from it, so the program has to
    // look at the type before it opens the output.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // A null device of the test's own (root only), and a link to it.
    const bool devices = ::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // Making a device node needs privileges. Where that fails, the device rows are left out and
    // the rest of the test still runs.
    if (devices) std::filesystem::create_symlink(dir.file("null"), dir.file("to-null"));
    struct Case {
        std::vector<std::string> args;
        std::string input;  // standard input
        std::string error;  // after "folio-print: "
    };
    // Messages name the output as it was given, so "/./in.prn" is not tidied up. In the row that
    // reads standard input no input path is on the command line, and the output is still
    // recognised as the file the input comes from.
    std::vector<Case> cases = {
        {{in, "-o", in}, "/dev/null", "will not write " + in + ": it is the input " + in},
        {{in, "-o", dir.path() + "/./in.prn"}, "/dev/null", "will not write " + dir.path() + "/./in.prn: it is the input " + in},
        {{in, "-o", dir.file("hard")}, "/dev/null", "will not write " + dir.file("hard") + ": it is the input " + in},
        {{in, "-o", dir.file("soft")}, "/dev/null", "will not write " + dir.file("soft") + ": it is the input " + in},
        {{"-o", in}, in, "will not write " + in + ": it is the input standard input"},
        {{in, "-o", dir.file("fifo")}, "/dev/null", "will not replace " + dir.file("fifo") + ": it is not a regular file"},
        {{in, "-o", dir.file("folder")}, "/dev/null", "will not replace " + dir.file("folder") + ": it is not a regular file"},
        {{in, "-o", dir.file("dangling")}, "/dev/null", "will not replace " + dir.file("dangling") + ": it is a link to nothing"},
    };
    if (devices) {
        cases.push_back({{in, "-o", dir.file("null")}, "/dev/null", "will not replace " + dir.file("null") + ": it is not a regular file"});
        cases.push_back({{in, "-o", dir.file("to-null")}, "/dev/null", "will not replace " + dir.file("to-null") + ": it is not a regular file"});
    }
    // Taken after the setup and before the first run, so it holds the links, the FIFO and the
    // folder that must all still be there.
    const std::set<std::string> before = namesIn(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ProgramRun r = folioPrint(dir, c.args, c.input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.errors, "folio-print: " + c.error + "\n");
    }
    EXPECT_EQ(dir.read("in.prn"), "text\r\n");
    EXPECT_EQ(namesIn(dir), before) << "nothing made, nothing left behind";
    // The names alone would not show a special file replaced by a regular one of the same name, so
    // the types are checked as well.
    EXPECT_TRUE(S_ISFIFO(modeOf(dir.file("fifo"))));
    EXPECT_TRUE(S_ISLNK(modeOf(dir.file("soft"))));
    EXPECT_TRUE(S_ISLNK(modeOf(dir.file("dangling"))));
    if (devices) EXPECT_TRUE(S_ISCHR(modeOf(dir.file("null")))) << "the device node is still one";

    // A link to a regular file that is no input is written through, and stays a link.
    dir.write("old.pdf", "old");
    std::filesystem::create_symlink(dir.file("old.pdf"), dir.file("to-old"));
    ProgramRun r = folioPrint(dir, {in, "-o", dir.file("to-old")});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // Both sides are needed: the name must still be a link, and the PDF must have arrived in the
    // file it points to. Replacing the link itself would leave "old" in that file.
    EXPECT_TRUE(S_ISLNK(modeOf(dir.file("to-old"))));
    EXPECT_EQ(dir.read("old.pdf").rfind("%PDF-", 0), 0u);
}

// Modes from the umask, never writable by others, and a file replaced is
// never made more open than it was.
TEST(FolioPrint, ModesComeFromTheUmaskAndNeverOpenAReplacedFile) {
    fixtures::ScratchDir dir("print-modes");
    dir.write("in.prn", "text\r\n");
    struct Case {
        const char* what;
        int mask;
        mode_t existing;  // 0: no file yet
        // The rows follow one pattern: 0666 less the umask and less write for others, then cut
        // down to the bits the old file had, with read for the owner added. An old mode of 0044
        // under umask 022 gives 0044 and then 0444; 04755 gives 0644, without the setuid and
        // execute bits.
        mode_t expected;
    } cases[] = {
        {"new, umask 022", 022, 0, 0644},
        {"new, umask 077", 077, 0, 0600},
        {"new, umask 000: still not writable by others", 0, 0, 0664},
        {"a private PDF replaced stays private", 022, 0600, 0600},
        {"a setuid file replaced loses its bits", 022, 04755, 0644},
        {"a file open to all replaced, umask 000", 0, 0666, 0664},
        {"a file its owner could not read gets that back", 022, 0044, 0444},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each row, so the mode left by one row is not taken as the existing file
        // of the next.
        const std::string out = dir.file("out" + std::to_string(n++) + ".pdf");
        if (c.existing) {
            dir.write(std::filesystem::path(out).filename().string(), "old");
            // The mode is set by chmod after the file is written, because chmod is not subject to
            // the umask and gives exactly the bits of the row.
            ASSERT_EQ(::chmod(out.c_str(), c.existing), 0);
        }
        ProgramRun r = folioPrint(dir, {dir.file("in.prn"), "-o", out}, "/dev/null", {}, c.mask);
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.errors;
        // The mask drops the file type and keeps the setuid, setgid and sticky bits, so one of
        // those left over would be seen.
        EXPECT_EQ(modeOf(out) & 07777, c.expected) << c.what << std::oct << ": " << (modeOf(out) & 07777);
    }
}

// What no job of Folio's can be is refused whole with one line: nothing is
// written and nothing is left behind. The endless inputs are the test's own
// device nodes.
TEST(FolioPrint, StreamsBeyondTheBoundsAreRefusedWholeAndNothingIsWritten) {
    fixtures::ScratchDir dir("print-bounds");
    const std::size_t most = tools::maxStreamBytes;
    // Blanks leave no ink, so this largest accepted stream still gives a PDF of one page, and the
    // file one byte longer is refused for its size alone.
    dir.write("at.prn", std::string(most, ' '));
    dir.write("over.prn", std::string(most + 1, ' '));
    dir.write("big.prn", "x");
    // Extends the file to 64 MiB without writing the data, so it takes hardly any disk space, and
    // its new part reads as zero bytes.
    std::filesystem::resize_file(dir.file("big.prn"), 64u << 20);
    const std::string feeds(static_cast<std::size_t>(tools::maxStreamPages), '\f');
    // One feed fewer than the bound puts the x on the last page allowed; with the full number of
    // feeds in the file below, the x falls on the page after it.
    dir.write("pages.prn", feeds.substr(1) + "x");
    dir.write("more-pages.prn", feeds + "x");
    dir.write("existing.pdf", "keep me");
    const bool devices = ::mknod(dir.file("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    const std::string larger = ": larger than " + std::to_string(most) + " bytes, more than any print job can be\n";
    struct Case {
        std::vector<std::string> args;
        std::string input, error;  // error empty: accepted
        std::size_t pages = 0;     // of the PDF, when accepted
    };
    std::vector<Case> cases = {
        {{dir.file("at.prn")}, "/dev/null", "", 1},
        {{dir.file("pages.prn")}, "/dev/null", "", static_cast<std::size_t>(tools::maxStreamPages)},
        {{dir.file("over.prn")}, "/dev/null", "folio-print: " + dir.file("over.prn") + larger},
        {{dir.file("big.prn")}, "/dev/null", "folio-print: " + dir.file("big.prn") + larger},
        {{}, dir.file("over.prn"), "folio-print: standard input" + larger},
        {{dir.file("more-pages.prn")}, "/dev/null",
         "folio-print: the stream feeds more than " + std::to_string(tools::maxStreamPages) +
             " pages, more than any print job can be\n"},
    };
    if (devices) {
        // This device never ends and has no useful size to ask for, so the refusal must come from
        // counting the bytes as they are read. A program that first read to the end would not
        // return.
        cases.push_back({{dir.file("zero")}, "/dev/null", "folio-print: " + dir.file("zero") + larger});
        cases.push_back({{"-"}, dir.file("zero"), "folio-print: standard input" + larger});
    }
    const std::set<std::string> before = namesIn(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? c.input : c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", dir.file("existing.pdf")});
        // Written anew for each row, since an accepted stream replaces it with a PDF and the next
        // refusal needs known content to compare with.
        dir.write("existing.pdf", "keep me");
        ProgramRun r = folioPrint(dir, args, c.input);
        EXPECT_EQ(r.errors, c.error);
        EXPECT_EQ(r.exitCode, c.error.empty() ? 0 : 1);
        if (c.error.empty()) EXPECT_EQ(pageSizes(dir, dir.file("existing.pdf")).size(), c.pages);
        else EXPECT_EQ(dir.read("existing.pdf"), "keep me");
        // The output exists before and after, so the lists match for accepted rows too, and any
        // other name would be a file left behind.
        EXPECT_EQ(namesIn(dir), before);
    }
}

// The largest job Folio can send: its whole manuscript at 13 lines a page,
// the manuscript as long as it may be, with as many line ends as it may
// have and tabs in the rest. The bounds leave room above it.
TEST(FolioPrint, TheLargestJobFolioCanSendIsWellInsideTheBounds) {
    fixtures::ScratchDir dir("print-largest");
    // Lines are separated by their ends, so there is one more line than line ends. At 13 lines a
    // page each page holds one line of text, and the job comes to 6999 pages.
    constexpr int lineEnds = 6998, lines = lineEnds + 1;
    std::string manuscript = "p\r";
    // What is left of the capacity after one byte held back, the two bytes of the title line and
    // the line ends.
    const std::size_t tabs = viewer::manuscriptCapacity - 1 - manuscript.size() - lineEnds;
    for (int k = 0; k < lines; ++k) {
        // Spreads the tabs evenly: each line gets the whole quotient and the first tabs % lines
        // lines get one more, so the sum is exact. The size check below would catch a slip here.
        std::size_t here = tabs / lines + (static_cast<std::size_t>(k) < tabs % lines ? 1 : 0);
        manuscript += std::string(here, '\t');
        if (k < lineEnds) manuscript += '\r';
    }
    ASSERT_EQ(manuscript.size(), viewer::manuscriptCapacity - 1u);
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty list of errors.
    ASSERT_TRUE(tools::checkRawManuscript(manuscript, "largest").ok) << tools::checkRawManuscript(manuscript, "largest").errors.front();
    const std::string stream = readerStream(manuscript, 13, true);
    // The exact size ties the bounds to the reader's real output: a change in what it sends shows
    // here and calls for the two margins to be looked at again. At present five times the size is
    // 3634585 bytes.
    EXPECT_EQ(stream.size(), 726917u);
    EXPECT_LT(stream.size() * 5, tools::maxStreamBytes);
    EXPECT_EQ(tools::readPrinterStream(stream).pages.size(), static_cast<std::size_t>(lines));
    // Twice 6999 is 13998 pages, which must still lie below the page bound.
    EXPECT_LT(lines * 2, tools::maxStreamPages);
    dir.write("largest.prn", stream);
    ProgramRun r = folioPrint(dir, {dir.file("largest.prn"), "-o", dir.file("largest.pdf")});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(pageSizes(dir, dir.file("largest.pdf")).size(), static_cast<std::size_t>(lines));
}

// folio-print's own lines show what a terminal would act on as codes, as
// folio-bind's do: in file names, paper names and options alike.
TEST(FolioPrint, ErrorLinesShowControlCharactersAsCodes) {
    fixtures::ScratchDir dir("print-shown");
    dir.write("in.prn", "text");
    struct Case {
        std::vector<std::string> args;
        // Control characters appear as U+ and four hex digits, while the printable rest of a
        // terminal sequence stays: ESC ]0;title BEL becomes "U+001B]0;titleU+0007". U+009B is two
        // bytes in UTF-8 and is shown as one code, so the text is treated by characters and not by
        // bytes.
        std::string error;
    } cases[] = {
        {{dir.file("m\x1b]0;title\x07\u009b.prn"), "-o", dir.file("out.pdf")},
         "folio-print: cannot read " + dir.path() + "/mU+001B]0;titleU+0007U+009B.prn: No such file or directory\n"},
        {{dir.file("in.prn"), "-o", dir.file("no\x1b[2J/out.pdf")},
         "folio-print: cannot write " + dir.path() + "/noU+001B[2J/out.pdf: No such file or directory\n"},
        {{"--paper", "a4\x1b[?1049h", dir.file("in.prn")},
         "folio-print: unknown paper \"a4U+001B[?1049h\": --paper fanfold, a4 or letter\n"},
        {{"--\x1b" "c", dir.file("in.prn")}, "folio-print: unknown option --U+001Bc; folio-print --help lists the options\n"},
    };
    for (const Case& c : cases) {
        ProgramRun r = folioPrint(dir, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.errors, c.error);
    }
}

TEST(FolioPrint, SkippedCodesAreToldInOneLine) {
    fixtures::ScratchDir dir("folio-print");
    struct Case {
        std::string stream, errors;
    };
    // The first row is a real job with styles, which must pass without a message. The others cover
    // the singular, the plural, where 0x0E and ESC M make two, and a stream that ends inside a
    // code.
    const Case cases[] = {
        {readerStream("pTitle\r\x06" "bold\x05\r", 66, true), ""},
        {"a\x1bzb", "folio-print: skipped 1 printer code that it does not carry out\n"},
        {"a\x0e" "b\x1bM" "c", "folio-print: skipped 2 printer codes that it does not carry out\n"},
        {"a\x1bK\x05\x00" "b",
         "folio-print: skipped 1 printer code that it does not carry out (the stream ends inside one; all before it "
         "is printed)\n"},
    };
    for (const Case& c : cases) {
        dir.write("in.prn", c.stream);
        ProgramRun r = folioPrint(dir, {"-o", dir.file("out.pdf"), dir.file("in.prn")});
        // Skipped codes are a notice and not a failure: the exit code stays 0 and the PDF is
        // written.
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(pdfWords(dir, dir.file("out.pdf")).size(), 1u);
    }
}

TEST(FolioPrint, StandardInputToStandardOutput) {
    fixtures::ScratchDir dir("folio-print");
    // The form feed at the end feeds the second page out and must not add a third.
    dir.write("in.prn", "page one\fpage two\f");
    ProgramRun r = folioPrint(dir, {}, dir.file("in.prn"));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::vector<PdfPage> pages = pdfWords(dir, dir.file("stdout"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(grid(pages[1]), std::vector<std::string>{"page two"});
    // A lone "-" names standard input and must behave like no argument at all. The run replaces
    // the capture of the one before, whose pages have already been read.
    r = folioPrint(dir, {"-"}, dir.file("in.prn"));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(pdfWords(dir, dir.file("stdout")).size(), 2u);
}

// Every spelling of the options does what the plain one does (the spellings
// of folio-bind's are tested beside its own).
TEST(FolioPrint, EverySpellingDoesWhatThePlainOneDoes) {
    fixtures::ScratchDir dir("folio-print");
    dir.write("in.prn", "spelled\r\n");
    dir.write("-dash.prn", "spelled\r\n");
    const std::string in = dir.file("in.prn"), out = dir.file("out.pdf"), fanfold = "612 x 792", a4 = "595.276 x 841.89";
    struct Case {
        std::vector<std::string> args;
        bool toStdout;
        std::string size;
        // Rows that read the stream from standard input put the file here; the others get an empty
        // input, so a program that read the wrong source would print no word.
        std::string input = "/dev/null";
    };
    // The rows cover a value attached to its option, one after an equals sign, one as the next
    // argument, long names cut short, options before and after the stream, and "-" for either
    // side. The A4 rows show by the page size that the paper's value arrived.
    const Case cases[] = {
        {{in, "-o", out}, false, fanfold},
        {{in, "-o" + out}, false, fanfold},
        {{"--output=" + out, in}, false, fanfold},
        {{"--output", out, in}, false, fanfold},
        {{"--out", out, in}, false, fanfold},
        {{"--paper", "a4", "-o", out, in}, false, a4},
        {{"--paper=a4", "-o", out, in}, false, a4},
        {{"-p", "a4", in, "-o", out}, false, a4},
        {{"-pa4", "-o", out, in}, false, a4},
        {{"--pap=a4", "-o" + out, in}, false, a4},
        {{"-o", out, "-"}, false, fanfold, in},
        {{"-o", out, "--", dir.file("-dash.prn")}, false, fanfold},
        {{"-o", "-", in}, true, fanfold},
        {{"-o-", "--paper", "a4"}, true, a4, in},
        {{"--output=-", "-"}, true, fanfold, in},
        {{in}, true, fanfold},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        ProgramRun r = folioPrint(dir, c.args, c.input);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.errors, "");
        const std::string pdf = c.toStdout ? dir.file("stdout") : out;
        EXPECT_EQ(pageSizes(dir, pdf), std::vector<std::string>{c.size});
        std::vector<PdfPage> pages = pdfWords(dir, pdf);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].words.size(), 1u);
        EXPECT_EQ(pages[0].words[0].text, "spelled");
        // The output file must exist exactly when the row did not ask for standard output. That
        // works only because the file is removed at the end of each round; otherwise the one from
        // the row before would be found.
        EXPECT_EQ(dir.exists("out.pdf"), !c.toStdout);
        EXPECT_FALSE(dir.exists("-")) << "- is standard output, not a file";
        std::filesystem::remove(out);
    }
    // Help starts with "usage:" and the version with the program's name, so the first word of the
    // output tells which of the two letters was acted on.
    ProgramRun r = folioPrint(dir, {"-Vh"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(dir.read("stdout").rfind("folio-print ", 0), 0u) << "bundled: the first one counts";
}

TEST(FolioPrint, HelpNamesEachPaper) {
    fixtures::ScratchDir dir("folio-print");
    ProgramRun r = folioPrint(dir, {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    std::string help = dir.read("stdout");
    // The search is tied to position 0, so the usage line has to be the very first thing printed,
    // complete with its line end.
    EXPECT_EQ(help.rfind("usage: folio-print [--paper fanfold|a4|letter] [-o OUTPUT] [STREAM]\n", 0), 0u);
    for (const char* option : {"-o OUTPUT", "--paper fanfold", "--paper a4", "--paper letter", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

#endif  // FOLIO_PRINT

}  // namespace
