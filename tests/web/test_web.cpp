// The web page's differential test: every key script of the DOS test runs
// on the script host and on the page's own module and runner under node,
// and the two must agree screen by screen, cell by cell, in the cursor, the
// mode and rows, the blink switch, the exit, the printer bytes and the files
// saved. The scripts with a manuscript of their own run on a page that
// folio-bind --html made, as an author makes one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos_harness.hpp"
#include "fixtures.hpp"
#include "tools/print/printer_model.hpp"

namespace {

namespace fs = std::filesystem;
using dostest::Outcome;
using dostest::Scenario;

// The page's run: the module of the page (bound to the scenario's
// manuscript when it has one) under node, its record read back.
Outcome runWeb(const Scenario& s, const std::string& dir) {
    Outcome o;
    fs::path d = dir;
    fs::create_directories(d / "HOME");
    std::string page = FOLIO_PAGE;
    if (!s.manuscript.empty()) {
        dostest::writeFile((d / "HOME" / "text.bin").string(), s.manuscript);
        page = (d / "HOME" / "page.html").string();
        if (!dostest::runProgram({FOLIO_BIND, "--html", "--raw", "--reader", FOLIO_PAGE, (d / "HOME" / "text.bin").string(),
                                  "-o", page},
                                 {}, (d / "HOME" / "bind.log").string(), o.problem))
            return o;
        if (!fs::exists(page)) {
            o.problem = "folio-bind made no page: " + dostest::readFile((d / "HOME" / "bind.log").string());
            return o;
        }
    }
    dostest::writeFile((d / "KEYS.TXT").string(), dostest::keyScript(s));
    std::vector<std::string> argv = {FOLIO_NODE, FOLIO_RUN_PAGE, page, dir,
                                     std::to_string(static_cast<int>(s.adapter)), std::to_string(s.rows)};
    if (!s.commandLine.empty()) argv.push_back(s.commandLine);
    std::string log = (d / "HOME" / "node.log").string();
    if (!dostest::runProgram(argv, {}, log, o.problem)) return o;
    std::string result = dostest::readFile((d / "RESULT.TXT").string());
    if (result.rfind("ended", 0) == 0) o.ended = true;
    else if (result.rfind("exit ", 0) == 0) o.exitCode = std::stoi(result.substr(5));
    else o.problem = "the page's run wrote no result: " + dostest::readFile(log);
    if (!dostest::readDumps(dostest::readFile((d / "DUMPS.BIN").string()), o.screens)) o.problem = "DUMPS.BIN is cut short";
    o.printer = dostest::readFile((d / "PRINTER.BIN").string());
    o.files = dostest::filesIn(dir);
    return o;
}

class WebDiff : public ::testing::TestWithParam<Scenario> {};

TEST_P(WebDiff, AgreesWithTheEmulatedPc) {
    const Scenario& s = GetParam();
    fixtures::ScratchDir webDir("web-run-" + s.name);
    Outcome emulated = dostest::runEmulated(s);
    Outcome web = runWeb(s, webDir.path());
    for (const std::string& d : dostest::compare(emulated, web, "web")) ADD_FAILURE() << d;
    for (const std::string& p : dostest::promptLeft(web, "web")) ADD_FAILURE() << p;
    EXPECT_GE(emulated.screens.size(), s.batches.size());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WebDiff, ::testing::ValuesIn(dostest::scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// --- the printout -------------------------------------------------------------

// The printed pages as the page's port prints them (printout_model.js):
// each page's length and, line by line, every cell's code point and style.
std::string asJson(const tools::PrintedDocument& doc) {
    std::ostringstream o;
    o << "{\"pages\":[";
    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
        o << (p ? "," : "") << "{\"length\":" << doc.pages[p].pageLength << ",\"lines\":[";
        for (std::size_t l = 0; l < doc.pages[p].lines.size(); ++l) {
            const tools::PrintedLine& line = doc.pages[p].lines[l];
            o << (l ? "," : "") << "[" << line.line << ",[";
            for (std::size_t c = 0; c < line.cells.size(); ++c)
                o << (c ? "," : "") << "[" << static_cast<std::uint32_t>(line.cells[c].ch) << ","
                  << static_cast<int>(line.cells[c].style) << "]";
            o << "]]";
        }
        o << "]}";
    }
    o << "],\"skipped\":" << doc.skippedCodes << ",\"cutShort\":" << (doc.cutShort ? "true" : "false")
      << ",\"tooManyPages\":" << (doc.tooManyPages ? "true" : "false") << "}";
    return o.str();
}

// The stream of a whole-manuscript job with Epson codes, as the reader sends it.
std::string readerStream(const std::string& manuscript, const std::string& length) {
    host::ScriptConfig cfg;
    cfg.useBuiltInManuscript = manuscript.empty();
    cfg.manuscript = manuscript;
    host::ScriptHost h(cfg);
    std::vector<host::Key> answer(5, host::keys::backspace);
    for (char c : length) answer.push_back(host::keys::ch(c));
    answer.push_back(host::keys::enter);
    std::vector<std::vector<host::Key>> keys = {{host::keys::ch('p')}};
    if (manuscript.empty() || manuscript[0] == 'f') keys.push_back({host::keys::ch('p')});
    keys.insert(keys.end(), {{host::keys::ch('w')}, answer, {host::keys::ch('n')}, {host::keys::ch('y')}});
    h.run(keys);
    return std::string(h.printer().begin(), h.printer().end());
}

// The page lays a print job out with a port of folio-print's printer model
// (web/print.js); on every stream the two must print the same pages, cell
// by cell: the reader's own jobs, streams made to reach each rule of the
// model, and streams of random bytes, rich in control codes and ESC.
TEST(WebPrintout, printsEveryStreamAsFolioPrintsPrinterModel) {
    using namespace std::string_literals;
    std::vector<std::string> streams = {
        readerStream("", "66"),
        readerStream(dostest::boundManuscript(), "13"),
        readerStream(dostest::boundManuscript(), "199"),
        "",
        "one\r\ntwo\r\n" + std::string(70, '\n'),
        "ab\ncd\nabcdef\rxy  z",
        "p1\r\n\fp2\r\n\fa\f\fb",
        "\x1b" "C\x0d" + std::string(14, '\n') + "x",
        "\x1b" "C\x00\x02" "a\n" + std::string(90, 'b') + "\r\n" + std::string(80, 'c') + "\r\nz",
        "\tX\r\n" + std::string(72, ' ') + "\tY\r\n" + std::string(76, ' ') + "\tZ\r\n" + std::string(71, ' ') + "\tW",
        "ab\bc\b\b\bd\r\na\ba _\bx y\b_ q\bq\r\n\x1b-\x01 \x1b-\x00 \x1b-1u\x1b-0\x1b-\x02",
        "top\r\n\x1b" "C\x0dnext" + std::string(13, '\n') + "more\x1b@b",
        "a\x1bzb\x1b\x1b" "c\x1b!\x01" "b\x1bK\x03\x00xyz" "c\x1b*\x21\x02\x00" "123456d\x1b(U\x01\x00\x0a"
        "e\x1b" "D\x08\x10\x00" "f\x1b^\x00\x01\x00zz\x1b" "b\x01\x02\x00g"s,
        "a\x0e" "b\x0f" "c\x12\x14\x7f" "d\x00\xff" "e\x1b" "E\x1b" "4bi\x1b" "F\x1b" "5n",
        "page one\f" "two\x1bK\x10\x00" "abc",
        "x\x1b",
        "x\x1b" "C\x00"s,
        "\x1b" "C\x00\x17" "x"s,
        "a\f\x1b" "C\x0d\f\fb",
        std::string(tools::maxStreamPages, '\f') + "x",
        std::string(tools::maxStreamPages - 1, '\f') + "x",
    };
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b == 27 || b == 12 ? ' ' : b);
    streams.push_back(all);
    std::uint32_t seed = 24;
    const std::string rich = "\x1b\x1b\x1b\r\n\f\b\t\x00\x7f\x0e-CE45@K*^(BDb 1_ab";
    for (int k = 0; k < 60; ++k) {
        std::string random;
        for (int i = 0; i < 1500; ++i) {
            seed = seed * 1103515245u + 12345u;
            std::uint8_t r = static_cast<std::uint8_t>(seed >> 16);
            random += r < 160 ? rich[r % rich.size()] : static_cast<char>(seed >> 8);
        }
        streams.push_back(random);
    }
    fixtures::ScratchDir dir("web-printout");
    for (std::size_t k = 0; k < streams.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "%03zu.prn", k);
        dir.write(name, streams[k]);
    }
    std::string problem, out = dir.file("out.txt");
    ASSERT_TRUE(dostest::runProgram({FOLIO_NODE, FOLIO_PRINTOUT_MODEL, FOLIO_PAGE, dir.path()}, {}, out, problem))
        << problem;
    std::istringstream lines(dostest::readFile(out));
    std::string got;
    for (std::size_t k = 0; k < streams.size(); ++k) {
        SCOPED_TRACE("stream " + std::to_string(k));
        ASSERT_TRUE(std::getline(lines, got)) << dostest::readFile(out);
        std::string want = asJson(tools::readPrinterStream(streams[k]));
        if (got != want) {
            std::size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
            ADD_FAILURE() << "differs at character " << at << ":\n  page: " << got.substr(at > 60 ? at - 60 : 0, 160)
                          << "\n  model: " << want.substr(at > 60 ? at - 60 : 0, 160);
        }
    }
}

}  // namespace

namespace dostest {
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
}  // namespace dostest
