// The DOS differential test: every key script runs on the script host and as
// FOLIO.EXE in DOSBox, and the two must agree screen by screen, cell by
// cell (character and attribute), in the cursor, the mode and rows, the
// blink switch where DOSBox shows it, the exit, the printer bytes and the
// files written. The emulated PC is the oracle: a change to the reader that
// breaks it on a real PC, or a DOS side that answers differently from the
// PC the reader was written for, fails here.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos_harness.hpp"
#include "fixtures.hpp"
#include "tools/compiler/compiler.hpp"
#include "viewer/manuscript.hpp"

namespace {

using dostest::boundManuscript;
using dostest::Outcome;
using dostest::scenarios;
using dostest::Scenario;

}  // namespace

namespace dostest {
// Scenarios show by name in test names and messages.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
}  // namespace dostest

namespace {

class DosDiff : public ::testing::TestWithParam<Scenario> {};

TEST_P(DosDiff, AgreesWithTheEmulatedPc) {
    const Scenario& s = GetParam();
    fixtures::ScratchDir dosDir("dos-run-" + s.name);
    dostest::Outcome emulated = dostest::runEmulated(s);
    dostest::Outcome dos = dostest::runDos(s, FOLIO_DOS_DIR, FOLIO_FEEDER, FOLIO_BIND, dosDir.path());
    std::printf("%s: %zu screens, %zu printer bytes, %zu files, %s; emulated %.2f s, DOSBox %.2f s\n",
                s.name.c_str(), dos.screens.size(), dos.printer.size(), dos.files.size(),
                dos.ended ? "keys ran out" : ("exit " + std::to_string(dos.exitCode)).c_str(), emulated.seconds,
                dos.seconds);
    std::vector<std::string> differences = dostest::compare(emulated, dos);
    for (const std::string& d : differences) ADD_FAILURE() << d;
    for (const Outcome* o : {&emulated, &dos})
        for (const std::string& p : dostest::promptLeft(*o, o == &dos ? "DOS" : "emulated")) ADD_FAILURE() << p;
    // A script that shows nothing would agree trivially.
    EXPECT_GE(emulated.screens.size(), s.batches.size());
}

// folio-bind treats FOLIO.EXE as any reader: the built-in manuscript comes
// out of it as the terminal reader carries it, and a bound one comes out
// as it went in.
TEST(DosReader, BindsAndExtractsLikeTheTerminalReader) {
    fixtures::ScratchDir dir("dos-bind");
    auto run = [](const std::string& args) { return std::system((std::string(FOLIO_BIND) + " " + args).c_str()); };
    std::string exe = std::string(FOLIO_DOS_DIR) + "/FOLIO.EXE";
    ASSERT_EQ(run("--extract " + exe + " -o " + dir.file("builtin.bin")), 0);
    std::string builtIn(reinterpret_cast<const char*>(viewer::manuscript.manuscriptText),
                        viewer::manuscript.manuscriptLength - 1u);
    EXPECT_EQ(dir.read("builtin.bin"), builtIn);

    dir.write("text.bin", boundManuscript());
    ASSERT_EQ(run("--raw --reader " + exe + " " + dir.file("text.bin") + " -o " + dir.file("BOUND.EXE")), 0);
    ASSERT_EQ(run("--extract " + dir.file("BOUND.EXE") + " -o " + dir.file("back.bin")), 0);
    EXPECT_EQ(dir.read("back.bin"), boundManuscript());
    std::ifstream in(exe, std::ios::binary);
    std::string reader((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dir.read("BOUND.EXE").size(), reader.size());  // the block replaced in place
}

// A FOLIO.EXE damaged where the binder reads it: its block's signature (the
// built-in guide quotes the signature, and the quote is never taken for the
// block), or a header DOS could not load. Each is refused with one line
// and nothing is written, binding or extracting.
TEST(DosReader, ADamagedFolioExeIsRefusedWithOneLine) {
    fixtures::ScratchDir dir("dos-damaged");
    std::ifstream in(std::string(FOLIO_DOS_DIR) + "/FOLIO.EXE", std::ios::binary);
    const std::string exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const tools::BlockSearch block = tools::findManuscriptBlock(exe);
    ASSERT_TRUE(block.ok) << block.error;
    ASSERT_NE(exe.find("FOLIO-MANUSCRIPT", block.offset + 1), std::string::npos) << "the guide quotes the signature";
    std::string signature = exe, cut = exe.substr(0, exe.size() - 100);
    signature[block.offset + 3] = 'l';
    auto word = [&exe](std::size_t at, int value) {
        std::string file = exe;
        file[at] = static_cast<char>(value & 0xFF);
        file[at + 1] = static_cast<char>(value >> 8);
        return file;
    };
    struct Case {
        const char* what;
        std::string file, error;
    } cases[] = {
        {"the signature", signature, "the manuscript block is damaged: it does not start with FOLIO-MANUSCRIPT"},
        {"XX for MZ", "XX" + exe.substr(2), "no manuscript block: this is not a built reader"},
        {"relocations FFFFh", word(0x06, 0xFFFF), "the MZ header's relocations run past the header"},
        {"pages FFFFh", word(0x04, 0xFFFF), "the program the MZ header describes runs past the end of the file"},
        {"header size FFFFh", word(0x08, 0xFFFF), "the MZ header is damaged: its size is not one a program can have"},
        {"cut short", cut, "the program the MZ header describes runs past the end of the file"},
        {"only the block", exe.substr(block.offset, viewer::manuscriptBlockSize),
         "no manuscript block: this is not a built reader"},
    };
    dir.write("a.folio", "%title Bound\nA line\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("DAMAGED.EXE", c.file);
        const std::string err = dir.file("err");
        auto run = [&](const std::string& args) {
            return std::system((std::string(FOLIO_BIND) + " " + args + " 2>" + err).c_str());
        };
        for (const std::string& args : {"--reader " + dir.file("DAMAGED.EXE") + " " + dir.file("a.folio") + " -o " +
                                            dir.file("OUT.EXE"),
                                        "--extract " + dir.file("DAMAGED.EXE") + " -o " + dir.file("out.bin")}) {
            int status = run(args);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args;
            EXPECT_EQ(dir.read("err"), dir.file("DAMAGED.EXE") + ": " + c.error + "\n");
        }
        EXPECT_FALSE(dir.exists("OUT.EXE"));
        EXPECT_FALSE(dir.exists("out.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DosDiff, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
