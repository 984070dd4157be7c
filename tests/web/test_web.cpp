// The web page's differential test: every key script of the DOS test runs
// on the script host and on the page's own module and runner under node,
// and the two must agree screen by screen, cell by cell, in the cursor, the
// mode and rows, the blink switch, the exit, the printer bytes and the files
// saved. The scripts with a manuscript of their own run on a page that
// folio-bind --html made, as an author makes one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_harness.hpp"
#include "fixtures.hpp"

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

}  // namespace

namespace dostest {
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
}  // namespace dostest
