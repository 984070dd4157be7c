// The tools' command lines as GNU tools have them: every spelling of every
// option does the same as the plain one, each fault is one line naming what
// is wrong and what to do, and --help and the manual page list every option
// of the tool's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind_run.hpp"
#include "fixtures.hpp"

namespace {

using fixtures::BindRun;
using fixtures::runTool;

#if defined(FOLIO_BIND) && defined(FOLIO_FIRSTPAGE)

const std::string source = "%print Spelled\n1{->two} Two\n{#two}Line two\n";

// The scratch folder every case runs in: the source (also under a name that
// starts with a dash), its raw bytes, and the reference reader bound the
// plain way.
struct BindFolder {
    // Declared first, so the folder exists before the constructor writes into it. The cases name
    // files relative to it ("a.folio", "out"), and the tests read results back through this same
    // object.
    fixtures::ScratchDir dir{"options"};
    std::string reader = FOLIO_FIRSTPAGE;
    // What the plain spellings produced: the bound program, the extracted bytes and the extracted
    // source text. Other spellings are compared with these, so the tests show that spellings agree
    // with each other, not that the format itself is right.
    std::string bound, bytes, asSource;
    // The order matters: ref has to be bound before the two extractions can read it. Faults are
    // recorded with EXPECT because the ASSERT macros return from the function, which a constructor
    // does not allow; construction therefore goes on after a failed run, and a test has to look at
    // the fields itself.
    BindFolder() {
        dir.write("a.folio", source);
        dir.write("-dash.folio", source);
        // A second existing source, needed for the fault of naming two sources at once.
        dir.write("b.folio", source);
        BindRun r = runTool(dir, FOLIO_BIND, {"--reader", reader, "a.folio", "-o", "ref"});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        bound = dir.read("ref");
        // ref.bin is also an input later: the --raw cases bind it again and expect the very
        // program that a.folio gave.
        r = runTool(dir, FOLIO_BIND, {"--extract", "ref", "-o", "ref.bin"});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        bytes = dir.read("ref.bin");
        r = runTool(dir, FOLIO_BIND, {"--extract", "ref", "--source", "-o", "ref.src"});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        asSource = dir.read("ref.src");
    }
};

TEST(BindCommandLine, EverySpellingDoesWhatThePlainOneDoes) {
    BindFolder f;
    // If the setup failed, these would be empty and an empty result would count as a match, so the
    // test stops here.
    ASSERT_FALSE(f.bound.empty());
    ASSERT_FALSE(f.bytes.empty());
    const std::string& r = f.reader;
    // Where the result must appear. With nowhere, as for --check, both the output file and
    // standard output have to stay empty.
    enum Where { toFile, toStdout, nowhere };
    struct Case {
        std::vector<std::string> args;
        Where where;
        // The first three words are keys, swapped for the fixture's contents in the loop; anything
        // else is compared literally, which the --check cases use with an empty string.
        std::string expected;  // "bound", "bytes", "source" or the text itself
        // What standard input reads: /dev/null, or the name of a file in the scratch folder for
        // cases that give "-" as their source or reader.
        std::string input = "/dev/null";
    };
    // Short options may be bundled: in -sxref, s takes no value, so x follows and the rest, ref,
    // is its value; in -so out the value is the next word. A long name may be cut while it stays
    // unambiguous, as --rea is. After "--", -dash.folio is a source and not options. Binding it,
    // or a.folio through standard input, must give the same bytes as binding a.folio by name, so
    // the source's name must not show in the result.
    const Case cases[] = {
        {{"--reader", r, "a.folio", "-o", "out"}, toFile, "bound"},
        {{"--reader=" + r, "a.folio", "-oout"}, toFile, "bound"},
        {{"-r", r, "--output", "out", "a.folio"}, toFile, "bound"},
        {{"-r" + r, "--output=out", "a.folio"}, toFile, "bound"},
        {{"--rea", r, "--out=out", "a.folio"}, toFile, "bound"},
        {{"a.folio", "-r", r, "-o", "out"}, toFile, "bound"},
        {{"-r", r, "-o", "out", "--", "-dash.folio"}, toFile, "bound"},
        {{"-r", r, "-", "-o", "out"}, toFile, "bound", "a.folio"},
        {{"--raw", "-r", r, "ref.bin", "-o", "out"}, toFile, "bound"},
        {{"--raw", "--reader", r, "-", "-o", "out"}, toFile, "bound", "ref.bin"},
        {{"--extract", "ref", "-o", "out"}, toFile, "bytes"},
        {{"--extract=ref", "-o", "-"}, toStdout, "bytes"},
        {{"-xref", "-o-"}, toStdout, "bytes"},
        {{"-x", "-", "-o", "out"}, toFile, "bytes", "ref"},
        {{"-sx", "ref", "-o", "out"}, toFile, "source"},
        {{"-x", "ref", "-so", "out"}, toFile, "source"},
        {{"-sxref", "-oout"}, toFile, "source"},
        {{"--ext", "ref", "--sou", "--output", "-"}, toStdout, "source"},
        {{"--check", "a.folio"}, nowhere, ""},
        {{"-c", "-"}, nowhere, "", "a.folio"},
        {{"-c", "--", "-dash.folio"}, nowhere, ""},
        {{"--raw", "-c", "ref.bin"}, nowhere, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        // /dev/null is passed as it stands; any other name is turned into its path in the scratch
        // folder.
        BindRun run = runTool(f.dir, FOLIO_BIND, c.args, c.input == "/dev/null" ? c.input : f.dir.file(c.input));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, "");
        std::string want = c.expected == "bound" ? f.bound : c.expected == "bytes" ? f.bytes
                           : c.expected == "source" ? f.asSource : c.expected;
        if (c.where == toFile) {
            // Comparing inside EXPECT_TRUE makes a mismatch print this label instead of two whole
            // binary files.
            EXPECT_TRUE(f.dir.read("out") == want) << "the file written";
        }
        // Standard output must be empty unless the case sends its result there, so a stray message
        // fails too.
        EXPECT_TRUE(run.output == (c.where == toStdout ? want : "")) << "standard output";
        EXPECT_EQ(f.dir.exists("out"), c.where == toFile);
        // Otherwise a later case could pass its existence check, or even its comparison, on this
        // case's file. Removing a file that is not there is no error.
        std::filesystem::remove(f.dir.file("out"));
    }
}

TEST(BindCommandLine, FaultsAreOneLineSayingWhatToDo) {
    BindFolder f;
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Some cases fix which fault is reported. a.md is never created, so the bad --kind value has
    // to be noticed before the source is opened. --check --run is reported as "--run and --check",
    // whatever order was typed. An empty value counts as a missing one, both in --reader= and in
    // -o "". In -dash.folio without "--", the first letter, d, is the one named.
    const Case cases[] = {
        {{}, "no source given: name the manuscript, as in folio-bind hello.folio -o hello"},
        {{"-r", f.reader, "a.folio"}, "no output given: add -o FILE"},
        {{"--extract", "ref"}, "no output given: add -o FILE"},
        {{"--chek", "a.folio"}, "unknown option --chek; did you mean --check?"},
        {{"--extarct=ref", "-o", "out"}, "unknown option --extarct; did you mean --extract?"},
        {{"-extract", "ref", "-o", "out"}, "unknown option -extract; did you mean --extract?"},
        {{"-x", "ref", "-source", "-o", "out"}, "unknown option -source; did you mean --source?"},
        {{"--colour", "a.folio"}, "unknown option --colour; folio-bind --help lists the options"},
        {{"-q", "a.folio"}, "unknown option -q; folio-bind --help lists the options"},
        {{"--r", f.reader, "a.folio", "-o", "out"}, "--r could be --reader, --raw or --run; write more of it"},
        {{"--check=yes", "a.folio"}, "--check takes no value; write --check alone"},
        {{"a.folio", "-o"}, "-o needs a value: -o FILE"},
        {{"a.folio", "--output"}, "--output needs a value: --output FILE"},
        {{"--reader=", "a.folio", "-o", "out"}, "--reader needs a value: --reader READER"},
        {{"a.folio", "-o", ""}, "-o needs a value: -o FILE"},
        {{"a.folio", "b.folio", "-o", "out"}, "more than one source (a.folio, b.folio): bind one at a time"},
        {{"a.folio", "-dash.folio", "-o", "out"}, "unknown option -d; folio-bind --help lists the options"},
        {{"--source", "a.folio", "-o", "out"}, "--source goes with --extract READER: add it, or drop --source"},
        {{"--extract", "ref", "a.folio", "-o", "out"}, "--extract reads only its READER: drop a.folio"},
        {{"--extract", "ref", "--check", "-o", "out"}, "--extract and --check cannot go together; drop one"},
        {{"--extract", "ref", "-r", f.reader, "-o", "out"}, "--extract and --reader cannot go together; drop one"},
        {{"--run", "a.folio", "7", "8"}, "--run takes a SOURCE and at most a COLOUR: 8 is one too many"},
        {{"--run", "a.folio", "-o", "out"}, "--run and -o cannot go together; drop one"},
        {{"--check", "--run", "a.folio"}, "--run and --check cannot go together; drop one"},
        {{"--check", "a.folio", "-o", "out"}, "--check and -o cannot go together; drop one"},
        {{"--from", "md", "a.folio", "-o", "out"}, "--from takes folio, markdown or text, not md"},
        {{"--kind=both", "a.md", "-o", "out"}, "--kind takes file, print or title, not both"},
        {{"--raw", "--from=text", "ref.bin", "-o", "out"}, "--raw and --from cannot go together; drop one"},
        {{"--raw", "--wrap", "ref.bin", "-o", "out"}, "--raw and --wrap cannot go together; drop one"},
        {{"--extract", "ref", "--wrap", "-o", "out"}, "--extract and --wrap cannot go together; drop one"},
        {{"--kind", "print", "-r", f.reader, "a.folio", "-o", "out"},
         "--kind is for markdown and text; a folio source names its own header line (%print, %file, %title)"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        BindRun run = runTool(f.dir, FOLIO_BIND, c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, "folio-bind: " + c.error + "\n");
        // Nothing deletes out between these cases, so a file written by one faulty run fails the
        // later ones as well.
        EXPECT_FALSE(f.dir.exists("out"));
    }
}

// The reader copied by default is the folio beside folio-bind; where there
// is none, or only a folder of that name, the line says what to do.
TEST(BindCommandLine, NoReaderBesideTheBinderIsToldWithWhatToDo) {
    BindFolder f;
    // Makes bin and, inside it, a folder named folio, standing exactly where the default reader
    // would be looked for.
    std::filesystem::create_directories(f.dir.file("bin/folio"));
    // The binder looks beside itself, so a copy in bin is run: what lies next to the built one
    // cannot affect the result. copy_file carries the permissions over, so the copy can be
    // executed.
    std::filesystem::copy_file(FOLIO_BIND, f.dir.file("bin/folio-bind"));
    const std::string binder = f.dir.file("bin/folio-bind");
    BindRun run = runTool(f.dir, binder, {"a.folio", "-o", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "folio-bind: no reader beside folio-bind; name one with --reader\n");
    // With --html the default is folio.html, which is absent here, and the message names a page
    // instead of a reader.
    run = runTool(f.dir, binder, {"--html", "a.folio", "-o", "out"});
    EXPECT_EQ(run.errors, "folio-bind: no page beside folio-bind (folio.html); name one with --reader\n");
    // The folder is empty, so a plain remove is enough; the next run covers the case of nothing at
    // all under that name.
    std::filesystem::remove(f.dir.file("bin/folio"));
    run = runTool(f.dir, binder, {"a.folio", "-o", "out"});
    EXPECT_EQ(run.errors, "folio-bind: no reader beside folio-bind; name one with --reader\n");
    EXPECT_FALSE(f.dir.exists("out"));
}

#endif  // FOLIO_BIND && FOLIO_FIRSTPAGE

#if defined(FOLIO_BIND) && defined(FOLIO_PRINT)

// A file that cannot be opened gives an empty string, not an error. The callers' checks then fail,
// since no table entry or option name is found in it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The options of a tool's table, as its source writes them:
// {optX, "name", 'l', ...} or {optX, "name", 0, ...}.
struct TableEntry {
    std::string name;
    // '\0' when the option has a long name only.
    char letter;
};
// Reads the table as text, so it relies on the layout shown above: the name is the first quoted
// string after "{opt", and the letter comes next. The scan stops at the first "};" after the
// table's start. If the table is not found, find keeps returning npos, the loop never runs and the
// list is empty.
std::vector<TableEntry> optionTable(const std::string& code) {
    std::vector<TableEntry> entries;
    std::size_t at = code.find("optionTable[] = {");
    std::size_t end = code.find("};", at);
    for (at = code.find("{opt", at); at < end; at = code.find("{opt", at + 1)) {
        std::size_t name = code.find('"', at) + 1;
        std::size_t close = code.find('"', name);
        // Skips the comma and blanks after the name. In {optX, "name", 'l', ...} this lands on the
        // quote, and the letter is one further; in {optX, "name", 0, ...} it lands on the 0, which
        // means no letter.
        std::size_t letter = code.find_first_not_of(", ", close + 1);
        entries.push_back({code.substr(name, close - name), code[letter] == '\'' ? code[letter + 1] : '\0'});
    }
    return entries;
}

// Spells a hyphen as manual page source does, with a backslash before it: --check becomes
// \-\-check. The page is searched in its source form, where the plain spelling would not match.
std::string roff(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// --help lists every option of the tool's table, long and short, and so
// does its manual page; --version names the version and the licence.
TEST(ToolCommandLines, HelpAndManualPageNameEveryOption) {
    fixtures::ScratchDir dir("options");
    struct Tool {
        std::string program, name, code, page;
    };
    const Tool tools[] = {
        {FOLIO_BIND, "folio-bind", "/tools/bind/bind.cpp", "/doc/folio-bind.1.in"},
        {FOLIO_PRINT, "folio-print", "/tools/print/print.cpp", "/doc/folio-print.1.in"},
    };
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.name);
        BindRun help = runTool(dir, t.program, {"--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.errors, "");
        // rfind with position 0 can only match at the very start, so this tests that the help
        // begins with the usage line.
        EXPECT_EQ(help.output.rfind("usage: " + t.name + " ", 0), 0u) << help.output;
        EXPECT_EQ(runTool(dir, t.program, {"-h"}).output, help.output);
        const std::string page = readFile(FOLIO_SOURCE_DIR + t.page);
        std::vector<TableEntry> entries = optionTable(readFile(FOLIO_SOURCE_DIR + t.code));
        // Without a lower bound, a table that was not found or not understood would give an empty
        // loop, and the test would pass having checked nothing.
        ASSERT_GE(entries.size(), 4u);
        for (const TableEntry& e : entries) {
            // The form --help has to use: "-c, --check" for an option with a letter, "--name"
            // alone for one without.
            std::string spelled = e.letter ? std::string("-") + e.letter + ", --" + e.name : "--" + e.name;
            EXPECT_NE(help.output.find(spelled), std::string::npos) << spelled << " is not in --help";
            EXPECT_NE(page.find(roff("--" + e.name)), std::string::npos) << e.name << " is not in the manual page";
            if (e.letter) {
                EXPECT_NE(page.find(roff(std::string("-") + e.letter)), std::string::npos)
                    << e.letter << " is not in the manual page";
            }
        }
        BindRun version = runTool(dir, t.program, {"--version"});
        EXPECT_EQ(version.exitCode, 0);
        // The version macro is joined to the literals on both sides, so it must itself be a string
        // literal. The whole output is compared, so an added line fails as well.
        EXPECT_EQ(version.output,
                  t.name + " " FOLIO_PROJECT_VERSION "\nCopyright (c) 2026 the Folio authors\nSPDX-License-Identifier: MIT\n");
        EXPECT_EQ(runTool(dir, t.program, {"-V"}).output, version.output);
    }
}

#endif  // FOLIO_BIND && FOLIO_PRINT

}  // namespace
