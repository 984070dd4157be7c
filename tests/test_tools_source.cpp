// The way back from a reader to source: the decompiler's source for
// manuscript bytes, the round trip through the compiler, the places a
// manuscript outside the compiler's rules reports, and folio-bind's
// --extract --source and --run on built readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "bind_run.hpp"
#include "fixtures.hpp"
#include "host/script/script.hpp"
#include "tools/compiler/compiler.hpp"
#include "tools/decompiler/decompiler.hpp"

using namespace std::string_literals;

namespace {

constexpr const char* sourceName = "s.folio";

// Zero or a negative count gives an empty string.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += piece;
    return out;
}

// The compiler on the decompiler's source; empty when it refuses.
std::string compiledBack(const tools::DecompileResult& d) {
    // No manuscript in these tests is empty, so the empty string that stands for a refusal cannot
    // pass for a successful round trip.
    tools::CompileResult r = tools::compileManuscript(d.source, sourceName);
    return r.ok ? r.text : "";
}

// The names of the source's {#name} tags, in order.
std::vector<std::string> namesIn(const std::string& source) {
    // The # must come straight after the brace, so a reference such as {->two} is not matched,
    // only the tag that defines a name. The group stops at the first closing brace.
    static const std::regex label(R"(\{#([^}]*)\})");
    std::vector<std::string> names;
    for (std::sregex_iterator m(source.begin(), source.end(), label), end; m != end; ++m) names.push_back((*m)[1]);
    return names;
}

// ---------------------------------------------------------------------------
// Manuscripts inside the rules: this source, and the same bytes back.

struct SourceCase {
    const char* what;
    std::string bytes;
    std::string source;
};

TEST(Decompiler, ManuscriptsBecomeThisSource) {
    // Literals are split after a hex escape wherever the next character is a hex digit: "\x06B"
    // would be one escape, while "\x06" "B" is byte 6 and then B. The s suffix is on the cases
    // holding a zero byte, since a plain literal would end there when made into a string.
    const SourceCase cases[] = {
        {"print header and two lines", "pDemo\rOne\rTwo\r", "%print Demo\nOne\nTwo\n"},
        {"file header, header line only", "fT\r", "%file T\n"},
        {"title header, empty title", "#\r", "%title\n"},
        {"no header line", "One\r", "One\n"},
        {"a single empty line", "\r", "\n"},
        {"empty lines stay lines", "a\r\r\rb\r", "a\n\n\nb\n"},
        {"a percent sign that would open a header line", "%x\r%y\r", "{x25}x\n%y\n"},
        {"a percent sign after a header line", "#T\r%x\r", "%title T\n%x\n"},
        {"braces", "{b} }{\r", "{{b} }{{\n"},
        {"style codes as their tags, across lines", "\x03U\x04\x06" "B\r\x05\x10I\x11\r",
         "{u}U{/u}{b}B\n{/b}{i}I{/i}\n"},
        {"tabs stay tabs", "\ta\tb\t\r", "\ta\tb\t\n"},
        {"characters of the code page", "\x01\x07\x0a\x7f\x82\xb0\xe1\xfe\r",
         "\u263a\u2022\u25d9\u2302\u00e9\u2591\u00df\u25a0\n"},
        {"bytes without a character of their own", "a\x00" "b\xff\r"s, "a{x00}b\u00a0\n"},
        {"the title's bytes are all characters", "p\t{\x00\x03\x0f" "1\r"s, "%print \t{{{x00}\u2665\u263c1\n"},
        {"a made-up contents line", "1\x03\x0f" "3 Getting started\x04\r\r\x03Getting started\x04\r",
         "1{u}{->getting-started} Getting started{/u}\n\n{#getting-started}{u}Getting started{/u}\n"},
        {"references forward and backward, two to one line",
         "\x0f" "3 see\r\x0f" "3 again\rTarget line\r\x0f" "1 back\r",
         "{#see}{->target-line} see\n{->target-line} again\n{#target-line}Target line\n{->see} back\n"},
        {"a marker with leading zeros keeps them", "\x0f" "01 a\r", "{x0F}01 a\n"},
        {"a style code between a reference and a digit", "\x0f" "1\x03" "2\x04\r", "{#line-1}{->line-1}{u}2{/u}\n"},
    };
    for (const SourceCase& c : cases) {
        tools::DecompileResult d = tools::decompileManuscript(c.bytes, sourceName);
        EXPECT_EQ(d.source, c.source) << c.what;
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(d.places.empty()) << c.what << ": " << d.places.front();
        // Comparing the source text alone would not show that the compiler reads it the same way,
        // so the bytes are compared as well.
        EXPECT_EQ(compiledBack(d), c.bytes) << c.what;
    }
}

// Every byte value in the body, with its meaning where it has one.
std::string everyByte() {
    std::string text = "#All the bytes\r";
    // Byte 13 is left out because it would end the line. Byte 15 opens a marker and needs a line
    // number: the digit 2 names the second of the three body lines built here, and byte 16 after
    // it ends the number.
    for (int b = 1; b < 32; ++b) {
        if (b == 13) continue;
        text += static_cast<char>(b);
        if (b == 15) text += "2";
    }
    text += "\r\x00"s;
    for (int b = 127; b < 192; ++b) text += static_cast<char>(b);
    text += '\r';
    for (int b = 192; b < 256; ++b) text += static_cast<char>(b);
    return text + "\r";
}

TEST(Decompiler, CompilingTheSourceGivesBackTheSameBytes) {
    const std::string line80 = repeat("abcdefgh", 10);
    const SourceCase cases[] = {
        {"every header kind and none", "pP\rx\r", ""},
        {"", "fF\rx\r", ""},
        {"", "#T\rx\r", ""},
        {"", "x\r", ""},
        {"bytes 1..31 and 127..255 in the body", everyByte(), ""},
        {"a reference on line 100, and one to it",
         "\x0f" "100 last\r" + repeat("\r", 98) + "\x0f" "1 first\r", ""},
        {"nine picks and a tenth", repeat("\x0f" "10 x\r", 10) + "end\r", ""},
        {"lines of 80 columns, codes and markers taking none",
         line80 + "\r\x03" + repeat("\t", 10) + "\x04\r\x0f" "1" + line80 + "\r", ""},
        {"the longest text", repeat(repeat("a", 79) + "\r", 249) + repeat("a", 78) + "\r", ""},
        {"the most line ends", "#T\r" + repeat("\r", 6998), ""},
        {"a title of 79 columns", "#\t" + repeat("x", 71) + "\r", ""},
    };
    for (const SourceCase& c : cases) {
        tools::DecompileResult d = tools::decompileManuscript(c.bytes, sourceName);
        EXPECT_TRUE(d.places.empty()) << c.what << ": " << d.places.front();
        // Compared inside EXPECT_TRUE so that a failure does not print whole manuscripts of up to
        // 19999 bytes; the start of the source is shown instead.
        EXPECT_TRUE(compiledBack(d) == c.bytes) << c.what << "\n" << d.source.substr(0, 400);
    }
}

// The expected names are lower case with accents dropped, leave out a leading section number, and
// take whole words while they fit in 20 characters: "printing-and-saving" has 19, and "-it" would
// make 22. A single longer word is cut at 20. A name already taken gets a number, so "Intro 2"
// becomes intro-2-2 after the second "Intro" took intro-2. A line with no letters is named by its
// line number.
TEST(Decompiler, NamesComeFromTheNamedLinesFirstWords) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"\x03" "1  Welcome\x04", "welcome"},
        {"2  Reading: moving through the text", "reading-moving"},
        {"4  Printing and saving it all", "printing-and-saving"},
        {"\x90t\x82 \x85 Paris", "ete-a-paris"},
        {"Section 2.1", "section-2-1"},
        {"Supercalifragilisticexpialidocious", "supercalifragilistic"},
        {"\x06" "Intro\x05", "intro"},
        {"Intro", "intro-2"},
        {"Intro 2", "intro-2-2"},
        {"42", "line-22"},
        {"", "line-23"},
        {"\x0f" "13 Contents", "contents"},
    };
    std::string contents, lines;
    int line = 1 + static_cast<int>(std::size(cases));
    for (const auto& c : cases) {
        contents += "\x0f" + std::to_string(line++) + " x\r";
        lines += std::string(c.line) + "\r";
    }
    tools::DecompileResult d = tools::decompileManuscript(contents + lines, sourceName);
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.name);
    EXPECT_EQ(namesIn(d.source), expected);
    EXPECT_EQ(d.namesMade, expected.size());
    EXPECT_TRUE(d.places.empty()) << d.places.front();
    EXPECT_EQ(compiledBack(d), contents + lines);
}

// ---------------------------------------------------------------------------
// Manuscripts outside the compiler's rules: written all the same, one line
// for each place that cannot come back as it is.

struct PlacesCase {
    const char* what;
    std::string bytes;
    std::string source;               // empty: not checked
    std::vector<std::string> places;  // after "s.folio:"
};

TEST(Decompiler, WhatCannotComeBackIsOneLinePerPlace) {
    const std::string openEnd = "the manuscript does not end with a line end; compiled, this line gets one";
    // Columns count characters of the written source, not manuscript bytes. In the last case
    // {#line-2} takes 9 columns and 80 doubled braces take 160, so the 81st brace, the first one
    // too wide, stands at 170. In the title case "%title " takes 7 columns, so the 80th x stands
    // at 87.
    const PlacesCase cases[] = {
        {"a last line without a line end", "A\rBC", "A\nBC\n", {"2:3: " + openEnd}},
        {"a header line without a line end", "pTitle", "%print Title\n", {"1:12: the header line has no line end"}},
        {"a marker naming no line", "\x0f" "9 a\r", "{->9} a\n",
         {"1:1: the marker names line 9, but the body has 1 line"}},
        {"a marker naming line 0", "a\r\x0f" "0\r", "a\n{->0}\n",
         {"2:1: the marker names line 0, but the body has 2 lines"}},
        {"a marker without digits", "a\x0f\r", "a{x0F}\n", {"1:2: a marker (byte 15) without a line number"}},
        {"a style code before the digits", "\x0f\x03" "1\r", "{x0F}{u}1\n",
         {"1:1: a marker (byte 15) without a line number"}},
        {"six digits", "\x0f" "123456\r", "{x0F}123456\n",
         {"1:1: a marker followed by more than five digits: the reader hides them all but reads only five"}},
        {"a line too wide, the rest written", "x\r" + repeat("a", 81) + "\r\x0f" "1\r",
         "{#x}x\n" + repeat("a", 81) + "\n{->x}\n", {"2:81: this line is wider than 80 columns"}},
        {"a title too wide", "#" + repeat("x", 80) + "\r", "", {"1:87: the title is wider than 79 columns"}},
        {"too many line ends", repeat("\r", 6999), "", {"6999:1: the body has 6999 line ends, more than the 6998 the reader holds"}},
        {"several places, in order, at their columns in the source", "\x0f" "5 \x0f" "2\r" + repeat("{", 81) + "\rend",
         "{->5} {->line-2}\n{#line-2}" + repeat("{{", 81) + "\nend\n",
         {"1:1: the marker names line 5, but the body has 3 lines", "2:170: this line is wider than 80 columns",
          "3:4: " + openEnd}},
    };
    for (const PlacesCase& c : cases) {
        tools::DecompileResult d = tools::decompileManuscript(c.bytes, sourceName);
        if (!c.source.empty()) {
            EXPECT_EQ(d.source, c.source) << c.what;
        }
        std::vector<std::string> expected;
        for (const std::string& p : c.places) expected.push_back(sourceName + ":"s + p);
        // The whole list is compared, so an extra place, a missing one or a different order fails
        // too.
        EXPECT_EQ(d.places, expected) << c.what;
        // Passes in two ways: the compiler refuses the source and gives the empty string, or it
        // accepts it and gives different bytes, as when a missing line end is added.
        EXPECT_NE(compiledBack(d), c.bytes) << c.what << ": the round trip cannot hold";
    }
    // What can come back does: only the missing line end is added.
    EXPECT_EQ(compiledBack(tools::decompileManuscript("A\rBC", sourceName)), "A\rBC\r");
    // A header line without its line end is completed in the same way as a body line.
    EXPECT_EQ(compiledBack(tools::decompileManuscript("pTitle", sourceName)), "pTitle\r");
}

// ---------------------------------------------------------------------------
// The built-in guide.

#ifdef FOLIO_GUIDE_SOURCE

TEST(Decompiler, TheGuideComesBackByteForByte) {
    // Binary mode keeps the bytes as they are in the file, with no translation of line ends.
    std::ifstream in(FOLIO_GUIDE_SOURCE, std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tools::CompileResult guide = tools::compileManuscript(source, "guide.folio");
    ASSERT_TRUE(guide.ok) << guide.errors.front();
    tools::DecompileResult d = tools::decompileManuscript(guide.text, sourceName);
    EXPECT_TRUE(d.places.empty()) << d.places.front();
    EXPECT_TRUE(compiledBack(d) == guide.text);
    // One name for each of the nine sections the contents page leads to.
    EXPECT_EQ(d.namesMade, 9u);
    EXPECT_EQ(namesIn(d.source).front(), "welcome");
    // The first line has no made-up name in it, so here the two sources must agree to the letter.
    EXPECT_EQ(d.source.substr(0, d.source.find('\n')), source.substr(0, source.find('\n')));
}

#endif

// ---------------------------------------------------------------------------
// folio-bind --extract --source and --run.

#ifdef FOLIO_BIND

using fixtures::BindRun;
using fixtures::runBind;
using fixtures::shellQuote;

// A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string sourceA = "%print Bound for the test\n1{->two} {b}Second line{/b}\n{#two}Here\tit is\n";

TEST(BindSource, TheExtractedSourceBindsTheSameReader) {
    fixtures::ScratchDir dir("source");
    dir.write("a.folio", sourceA);
    const std::string reader = " --reader " + shellQuote(FOLIO_FIRSTPAGE) + " ";
    // The later steps read what this one writes, so a failure here ends the test.
    ASSERT_EQ(runBind(dir, reader + shellQuote(dir.file("a.folio")) + " -o " + shellQuote(dir.file("one"))).exitCode, 0);
    BindRun r = runBind(dir, "--extract " + shellQuote(dir.file("one")) + " --source -o " + shellQuote(dir.file("x.folio")));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(dir.read("x.folio"), "%print Bound for the test\n1{->here-it-is} {b}Second line{/b}\n{#here-it-is}Here\tit is\n");
    ASSERT_EQ(runBind(dir, reader + shellQuote(dir.file("x.folio")) + " -o " + shellQuote(dir.file("two"))).exitCode, 0);
    // The source was renamed on the way, yet the programs must match byte for byte, because names
    // leave no trace in a bound reader.
    EXPECT_TRUE(dir.read("two") == dir.read("one")) << "binding the extracted source gives the same program";
}

// A reader bound long ago from raw bytes that the compiler would refuse.
TEST(BindSource, AnOldReaderOutsideTheRulesStillExtracts) {
    fixtures::ScratchDir dir("source");
    // One header line and three body lines, each breaking a different rule: a marker to a line
    // that does not exist, 81 columns, and no final line end.
    const std::string old = "#Old\r\x0f" "7 gone\r" + repeat("a", 81) + "\rlast";
    std::string program = readAll(FOLIO_FIRSTPAGE);
    tools::BlockSearch block = tools::findManuscriptBlock(program);
    ASSERT_TRUE(block.ok);
    // The bytes are put straight into the reader's block, since going through the compiler would
    // refuse them.
    dir.write("old", tools::bindManuscript(program, block.offset, old));
    const std::string out = dir.file("old.folio");
    BindRun r = runBind(dir, "--extract " + shellQuote(dir.file("old")) + " --source -o " + shellQuote(out));
    EXPECT_EQ(r.exitCode, 2) << "written, with places that cannot come back";
    EXPECT_EQ(r.errors, out + ":2:1: the marker names line 7, but the body has 3 lines\n" + out +
                            ":3:81: this line is wider than 80 columns\n" + out +
                            ":4:5: the manuscript does not end with a line end; compiled, this line gets one\n");
    EXPECT_EQ(dir.read("old.folio"), "%title Old\n{->7} gone\n" + repeat("a", 81) + "\nlast\n");
}

// What folio-firstpage prints when it carries the manuscript.
std::string firstPageOf(const std::string& text) {
    std::string out;
    // The rows come without line ends, while the program's output has one after each row.
    for (const std::string& row : fixtures::firstPageOnScriptHost(text)) out += row + "\n";
    return out;
}

TEST(BindRun, TheSourceRunsInABoundReaderThatLeavesNothingBehind) {
    fixtures::ScratchDir dir("run");
    dir.write("a.folio", sourceA);
    BindRun r = runBind(dir, "--run --reader " + shellQuote(FOLIO_FIRSTPAGE) + " " + shellQuote(dir.file("a.folio")) + " 7");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    // The expected page is made in this process by compiling the same source and running it on the
    // script host, so the command must agree with a separate route to the same text.
    EXPECT_EQ(r.output, firstPageOf(tools::compileManuscript(sourceA, sourceName).text));
    std::vector<std::string> files;
    // Listed before bad.folio is written, so the source must be the only file in the directory. A
    // bound reader left there by the run would show up as a second name.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"a.folio"});

    // An error in the source: its one line, and no reader runs.
    dir.write("bad.folio", "%print Bad\n{->nowhere}\n");
    r = runBind(dir, "--run --reader " + shellQuote(FOLIO_FIRSTPAGE) + " " + shellQuote(dir.file("bad.folio")));
    EXPECT_EQ(r.exitCode, 1);
    // Column 4 is where the name starts, after the three characters {->.
    EXPECT_EQ(r.errors, dir.file("bad.folio") + ":2:4: unknown name \"nowhere\"\n");
    EXPECT_EQ(r.output, "");
    // Here the source file is given as the reader too. It holds no manuscript block, so the
    // command names that file and fails before anything is run.
    r = runBind(dir, "--run --reader " + shellQuote(dir.file("a.folio")) + " " + shellQuote(dir.file("a.folio")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, dir.file("a.folio") + ": no manuscript block: this is not a built reader\n");
}

#endif  // FOLIO_BIND

}  // namespace
