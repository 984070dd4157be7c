// The importers: small Markdown and plain text documents and the exact
// manuscript lines each gives, what they warn of and refuse, and the
// reader's keys on what they make.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "bind_run.hpp"
#include "fixtures.hpp"
#include "host/script/script.hpp"
#include "pc/cp437.hpp"
#include "tools/decompiler/decompiler.hpp"
#include "tools/import/import.hpp"
#include "viewer/manuscript.hpp"

namespace {

using tools::SourceFormat;

// A count of zero or less gives an empty string. The tests use it to build lines whose width can
// be reckoned from the call, such as repeat("word ", 15) for 75 columns.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += piece;
    return out;
}

// A manuscript line as it reads in a test: the style codes as their tags,
// a marker with its digits as {->N}, a tab as \t, every other byte as its
// code page 437 character.
std::string readable(std::string_view line) {
    // Indexed by the byte itself, so the position in the list is the meaning: byte 3 opens
    // underline and 4 closes it, 5 closes bold and 6 opens it, 16 and 17 do the same for italics.
    // A null entry falls through to the later branches. The length 18 and the bound in the test
    // below must change together.
    static const char* const styles[18] = {nullptr, nullptr, nullptr, "{u}", "{/u}", "{/b}", "{b}", nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "{i}", "{/i}"};
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Through an unsigned type first, because plain char may be signed: a byte such as a
        // box-drawing character would then be negative, pass the test against 18 and index before
        // the table.
        auto b = static_cast<std::uint8_t>(line[i]);
        if (b < 18 && styles[b]) {
            out += styles[b];
        } else if (b == viewer::pickMarker) {
            // The marker takes the whole run of digits behind it, so a marker followed by 16 reads
            // {->16}. Digits of the text that came straight after would be drawn into the number,
            // which is why the tests look at a digit following a reference.
            out += "{->";
            while (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]))) out += line[++i];
            out += "}";
        } else if (b == viewer::tabByte) {
            out += "\\t";
        } else {
            // Expected lines can so be written in UTF-8 with the box characters and accents as
            // they look, while the manuscript holds one byte for each.
            pc::appendUtf8(out, pc::cp437ToUnicode(b));
        }
    }
    return out;
}

// Splits a compiled manuscript into readable lines, the header line at index 0. The text has to
// close its last line with viewer::lineEnd as well. Two ends in a row give an empty string, which
// is how blank lines show up in the expected lists; empty text gives no lines.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(static_cast<char>(viewer::lineEnd), start);
        lines.push_back(readable(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// One document with all it should give. The lists are compared whole, so a case that leaves out
// warnings also claims that there are none.
struct Case {
    const char* what;
    std::string document;
    std::vector<std::string> lines;          // the manuscript's, the header line first
    std::vector<std::string> warnings = {};  // after "m.md:"
};

// Compiles each case under the given name and compares lines and warnings exactly, order included.
// The name matters beyond the messages: a document without a title of its own takes its title from
// it, hence the many headers "fm" for m.md and m.txt. A failing case does not stop the ones after
// it.
void expectCases(const std::vector<Case>& cases, SourceFormat format, const char* name) {
    for (const Case& c : cases) {
        tools::CompileResult r = tools::compileSource(c.document, name, format);
        // The first error is put in the message only if there is one, since front() on an empty
        // vector is undefined.
        EXPECT_TRUE(r.ok) << c.what << ": " << (r.errors.empty() ? "" : r.errors.front());
        EXPECT_EQ(linesOf(r.text), c.lines) << c.what;
        std::vector<std::string> warnings;
        // The inner brackets make a std::string first; name and ":" alone are two pointers and
        // could not be added. "6:81: warning..." becomes "m.md:6:81: warning...".
        for (const std::string& w : c.warnings) warnings.push_back(name + (":" + w));
        EXPECT_EQ(r.warnings, warnings) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Markdown.

TEST(Markdown, DocumentsGiveTheseManuscriptLines) {
    // Five columns more than a line holds, so the code block case keeps 80 of them and warns at
    // column 81, the first character cut off.
    const std::string y85 = repeat("y", 85);
    // A number in {->N} is the index of its target in the expected list, the header being 0: in
    // the first case {->8} is "1  Install" and {->16} is "2  Use it". A line added above a heading
    // therefore shifts the numbers in the contents. The wide table comes to 82 columns: cells of
    // 72 and 3, three borders and four blanks of padding. The wide title keeps 16 words, 79
    // columns exactly. Warning places count the lines of the source, front matter included, so the
    // div after it is at 8:1.
    const std::vector<Case> cases = {
        {"title, contents page, numbered sections, inline styles, internal links",
         "# Guide\n\nIntro with *em*, **strong**, `code`, ~~gone~~ and **bold *both* more**.\n\n## Install\n\n"
         "See [usage](#use-it) and [the sub](#deeper).\n\n### Deeper\n\nText.\n\n## Use it\n\nDone.\n",
         {"fGuide", "{b}Contents{/b}", "", "  1{->8}  Install", "  2{->16}  Use it", "",
          "Intro with {i}em{/i}, {b}strong{/b}, {u}code{/u}, gone and {b}bold {i}both{/i}{b} more{/b}.", "",
          "{b}1  Install{/b}", "", "See usage (2) and the sub (1.1).", "", "{b}1.1  Deeper{/b}", "", "Text.", "",
          "{b}2  Use it{/b}", "", "Done."}},
        {"no level-1 heading: the file's name is the title; one heading, no contents page",
         "## Only\n\nText\n", {"fm", "{b}1  Only{/b}", "", "Text"}},
        {"a preamble's headings deeper than the top level have no number",
         "# T\n\n### Note\n\nA.\n\n## One\n\n## Two\n",
         {"fT", "{b}Contents{/b}", "", "  1{->10}  One", "  2{->12}  Two", "", "{b}Note{/b}", "", "A.", "",
          "{b}1  One{/b}", "", "{b}2  Two{/b}"}},
        {"external links: the address once, in brackets",
         "Links: [text](https://a.example/x), <https://b.example>, [mail](mailto:m@example.org), <m@example.org>, "
         "[ref][r], [doc/a.md](./doc/a.md).\n\n[r]: https://c.example \"T\"\n",
         {"fm", "Links: text (https://a.example/x), https://b.example, mail",
          "(mailto:m@example.org), m@example.org, ref (https://c.example), doc/a.md."}},
        {"nested lists, numbered from their start, task items, a loose list",
         "- a\n  - b\n    - c\n- d\n\n3. three\n4. four\n\n* [x] done\n* [ ] todo\n\n+ loose\n\n+ list\n",
         {"fm", "- a", "  - b", "    - c", "- d", "", "3. three", "4. four", "", "- [x] done", "- [ ] todo", "",
          "- loose", "", "- list"}},
        {"an item wrapped with a hanging indent, styles closed and opened at the cut",
         "- **bold text that runs on and on, long enough to need a second line of the wide screen** x\n",
         {"fm", "- {b}bold text that runs on and on, long enough to need a second line of the wide{/b}",
          "  {b}screen{/b} x"}},
        {"code blocks: as they stand, indented where they fit, a long line cut",
         "Text:\n\n```sh\nrun it\n\tx\n" + y85 + "\n```\n\n    indented code\n\n- item\n\n  ```\n  in item\n  ```\n",
         {"fm", "Text:", "", "run it", "    x", repeat("y", 80), "", "    indented code", "", "- item", "",
          "      in item"},
         {"6:81: warning: this line of code is 85 columns wide and only 80 fit: cut after column 80"}},
        {"a table that fits, in columns with its alignments",
         "| Left | Centre | Right |\n|:-----|:------:|------:|\n| a | **b** | `c` |\n| long cell | x | 12 |\n",
         {"fm", "┌───────────┬────────┬───────┐", "│ {b}Left{/b}      │ {b}Centre{/b} │ {b}Right{/b} │",
          "├───────────┼────────┼───────┤", "│ a         │   {b}b{/b}    │     {u}c{/u} │",
          "│ long cell │   x    │    12 │", "└───────────┴────────┴───────┘"}},
        {"a table too wide: one block per row",
         "| " + repeat("w", 72) + " | two |\n|---|---|\n| " + repeat("v", 40) + " | 2 |\n| three | **3** |\n",
         {"fm", "{b}" + repeat("w", 72) + ":{/b}", "  " + repeat("v", 40), "{b}two:{/b} 2", "",
          "{b}" + repeat("w", 72) + ":{/b} three", "{b}two:{/b} {b}3{/b}"},
         {"1:3: warning: this table is 82 columns wide, more than a line's 80: each row is written as a block"}},
        {"md4c leaves a link it never entered on this image: nothing is closed, the rest as ever",
         "![]([)]()\n\nafter *it*\n", {"fm", "[image: ]", "", "after {i}it{/i}"}},
        {"front matter, images, raw HTML, quotes, a thematic break, typographic characters",
         "---\ntitle: x\n---\n# Real Title\n\n![A cat](cat.png) and [![badge](b.svg)](https://ci.example)\n\n"
         "<div>\nhtml\n</div>\n\n<!-- a comment -->\n\nInline <b>tag</b> and<br>here.\n\n> quote one\n>\n> > nested\n\n"
         "***\n\n\u201cCurly\u201d \u2018single\u2019 \u2014 em \u2013 en\u2026 nb\u00a0sp caf\u00e9 \u00bd \u2122\n",
         {"fReal Title", "[image: A cat] and [image: badge] (https://ci.example)", "", "Inline tag and", "here.", "",
          "│ quote one", "│", "│ │ nested", "", repeat("─", 80), "",
          "\"Curly\" 'single' -- em - en... nb sp café ½ (TM)"},
         {"8:1: warning: an HTML block, left out: the reader shows no HTML",
          "14:8: warning: HTML in this paragraph is left out: the reader shows no HTML"}},
        {"a title too wide for the title row is cut at a blank",
         "# " + repeat("word ", 17) + "end\n",
         {"f" + repeat("word ", 15) + "word"},
         {"1:3: warning: the title is 88 columns wide, more than the 79 of the title row: cut after column 79"}},
        {"braces and a digit after a reference stay text",
         "## A {b}\n\n## B\n\nSee [A](#a-b)5 and {x}.\n",
         {"fm", "{b}Contents{/b}", "", "  1{->6}  A {b}", "  2{->8}  B", "", "{b}1  A {b}{/b}", "", "{b}2  B{/b}", "",
          "See A (1)5 and {x}."}},
    };
    expectCases(cases, SourceFormat::markdown, "m.md");
}

// With nine sections the contents page holds every menu pick, and a link
// further down keeps its reference: an entry of the section's digit when
// it leads to one of the first nine, else a reference behind its number.
TEST(Markdown, LinksAreReferencesOnceThePicksAreTheContentsPage) {
    // The links stand before the headings they lead to, so their numbers and target lines have to
    // be found from what comes later in the document.
    std::string document = "# Many\n\nSee [four](#s4) and [the part](#part).\n\n";
    // Ten sections, one more than there are digit keys from 1 to 9, so the tenth entry shows what
    // happens past the limit.
    for (int n = 1; n <= 10; ++n) document += "## S" + std::to_string(n) + "\n\nText " + std::to_string(n) + ".\n\n";
    document += "### Part\n\nEnd.\n";
    tools::CompileResult r = tools::compileSource(document, "m.md", SourceFormat::markdown);
    ASSERT_TRUE(r.ok) << r.errors.front();
    std::vector<std::string> lines = linesOf(r.text);
    ASSERT_GE(lines.size(), 16u);
    // Ten entries make the numbers two columns wide, so 1 is set one blank further in than 10. The
    // targets follow from the layout: title, heading, blank, ten entries, blank, the paragraph
    // with the links at 14, a blank, then four lines a section from 16 on. S9 is at 16 + 8 * 4 =
    // 48.
    EXPECT_EQ(lines[3], "   1{->16}  S1");
    EXPECT_EQ(lines[11], "   9{->48}  S9");
    EXPECT_EQ(lines[12], "  10  S10") << "past nine, an entry without a digit key";
    // The two forms side by side. Section 4 has a digit, so its marker follows the 4 inside the
    // brackets; 10.1 has none, so the marker stands behind the closing bracket. The targets 28 and
    // 56 are checked against the headings below.
    EXPECT_EQ(lines[14], "See four (4{->28}) and the part (10.1){->56}.");
    EXPECT_EQ(lines[28], "{b}4  S4{/b}");
    EXPECT_EQ(lines[56], "{b}10.1  Part{/b}");
}

// Every character that cannot be shown is an error at its own place, all
// in one run; a document past the format's limits says what it came to.
TEST(Markdown, WhatCannotBeCarriedOverIsRefusedWithItsPlace) {
    struct Bad {
        std::string document;
        std::vector<std::string> errors;
    } cases[] = {
        {"# T\n\nBad \U0001F600 and \u2665,\n\n- \u4e2d\n\n```\n\u2603 \u263a ok\n```\n",
         {"m.md:3:5: \"\U0001F600\" (U+1F600) cannot be shown: code page 437 has no such character and none that "
          "spell it",
          "m.md:3:11: \"\u2665\" (U+2665) cannot be shown: its code page 437 byte has a meaning of its own in the "
          "manuscript",
          "m.md:5:3: \"\u4e2d\" (U+4E2D) cannot be shown: code page 437 has no such character and none that spell it",
          "m.md:8:1: \"\u2603\" (U+2603) cannot be shown: code page 437 has no such character and none that spell "
          "it"}},
        {"ok\n\nnot \xff utf-8\n", {"m.md:3:5: the file is not valid UTF-8 here"}},
        {repeat("A paragraph of words.\n\n", 1000),
         {"m.md:1739:1: the manuscript comes to 23002 bytes, more than the 19999 the reader holds"}},
        {"```\n" + repeat("\n", 7000) + "```\n",
         {"m.md:7000:1: the body has 7000 line ends, more than the 6998 the reader holds"}},
    };
    for (const Bad& c : cases) {
        tools::CompileResult r = tools::compileSource(c.document, "m.md", SourceFormat::markdown);
        EXPECT_FALSE(r.ok);
        // Comparing the whole list shows both that no error stops the search for further ones and
        // that they come in source order. Only the start of the document is printed, as two of
        // them run to thousands of bytes.
        EXPECT_EQ(r.errors, c.errors) << c.document.substr(0, 40);
    }
}

// The contents page works in the reader: each digit and each Alt+digit
// shows its section's heading at the top, and Alt+0 the contents again.
TEST(Markdown, TheContentsPageLeadsToEverySection) {
    // Twenty paragraphs with their blank lines put some forty lines between the first headings, so
    // a jump has to move the text. The third section is a single short paragraph at the very end,
    // where its heading must still reach the top.
    tools::CompileResult r = tools::compileSource(
        "# Book\n\n## First\n\n" + repeat("text\n\n", 20) + "## Second\n\n" + repeat("more\n\n", 20) + "## Third\n\nend\n",
        "book.md", SourceFormat::markdown);
    ASSERT_TRUE(r.ok) << r.errors.front();
    host::ScriptConfig cfg;
    cfg.manuscript = r.text;
    std::vector<std::vector<host::Key>> batches;
    // Each key is a batch of its own, because the screen is recorded after a batch. Alt+0 comes
    // after each jump, so both ways to a section start from the contents page.
    for (int n = 1; n <= 3; ++n) {
        batches.push_back({host::keys::ch(static_cast<char>('0' + n))});
        batches.push_back({host::keys::alt(0)});
        batches.push_back({host::keys::alt(n)});
        batches.push_back({host::keys::alt(0)});
    }
    host::ScriptHost h(cfg);
    h.run(batches);
    const auto& shots = h.snapshots();
    // One snapshot from before the first key and one for each batch. The indexes below rest on
    // this, so a mismatch ends the test.
    ASSERT_EQ(shots.size(), batches.size() + 1);
    // Row 1 is the title row and row 2 the first row of text, so a heading "at the top" is one
    // found in row 2.
    EXPECT_EQ(shots[0].row(1).substr(0, 4), "Book");
    EXPECT_EQ(shots[0].row(2).substr(0, 8), "Contents");
    const char* headings[] = {"1  First", "2  Second", "3  Third"};
    for (int n = 0; n < 3; ++n) {
        // Four batches a section: for the second one k is 4, its digit is seen in shot 5, Alt+0 in
        // 6, Alt+2 in 7 and Alt+0 in 8. Only the beginning of a row is compared, so what fills the
        // rest of it does not matter.
        std::size_t k = static_cast<std::size_t>(4 * n);
        EXPECT_EQ(shots[k + 1].row(2).substr(0, std::string(headings[n]).size()), headings[n]) << "digit " << n + 1;
        EXPECT_EQ(shots[k + 2].row(2).substr(0, 8), "Contents") << "Alt+0";
        EXPECT_EQ(shots[k + 3].row(2).substr(0, std::string(headings[n]).size()), headings[n]) << "Alt+" << n + 1;
        EXPECT_EQ(shots[k + 4].row(2).substr(0, 8), "Contents") << "Alt+0";
    }
}

// ---------------------------------------------------------------------------
// Plain text.

TEST(PlainText, FilesGiveTheseManuscriptLines) {
    // The first wrapped line of the second case is exactly 80 columns, the widest that fits. In
    // the code case the tab reaches to column 8 and leaves room for 72 of the 80 letters. The
    // warning's column counts characters of the source instead: one tab and 72 letters fit, so the
    // cut begins at 74.
    const std::vector<Case> cases = {
        {"a title standing alone, paragraphs that fit kept line for line",
         "A Title\n\nThis is a paragraph\nthat fits as it is.\n\n\nTwo blank lines before.\n",
         {"fA Title", "This is a paragraph", "that fits as it is.", "", "", "Two blank lines before."}},
        {"an underlined title; a paragraph too wide wrapped, its items on their own",
         "Title\n=====\n\nThis paragraph has a line that is much too long for the reader, it goes past the eighty "
         "columns\nand then goes on.\n- an item that is also long enough to need wrapping when it is joined with the "
         "next\n  line of it\n- short\n",
         {"fTitle", "This paragraph has a line that is much too long for the reader, it goes past the",
          "eighty columns and then goes on.", "- an item that is also long enough to need wrapping when it is joined with the",
          "  next line of it", "- short"}},
        {"no title: the file's name; code kept with its tabs, a long line cut",
         "first line\nsecond line\n\n    code\tline\n\t" + repeat("z", 80) + "\n",
         {"fm", "first line", "second line", "", "    code\\tline", "\\t" + repeat("z", 72)},
         {"5:74: warning: this line of code is 88 columns wide and only 80 fit: cut after column 80"}},
        {"a form feed is a paragraph break, typographic characters spelt",
         "T\n\nbefore\n\fafter \u201cquoted\u201d \u2026\n",
         {"fT", "before", "", "after \"quoted\" ..."},
         {"4:1: warning: a form feed, taken as a paragraph break: the manuscript has no page breaks"}},
    };
    expectCases(cases, SourceFormat::text, "m.txt");
}

// ---------------------------------------------------------------------------
// Every importer against the compiler and the decompiler.

TEST(Import, FormatsAreChosenByNameOrByWord) {
    EXPECT_EQ(tools::formatOfName("notes.md"), SourceFormat::markdown);
    EXPECT_EQ(tools::formatOfName("dir.md/NOTES.MARKDOWN"), SourceFormat::markdown);
    EXPECT_EQ(tools::formatOfName("read.TXT"), SourceFormat::text);
    EXPECT_EQ(tools::formatOfName("guide.folio"), SourceFormat::folio);
    // A name without a dot has no extension, even if it spells one, and falls to the folio format
    // like any name not recognised.
    EXPECT_EQ(tools::formatOfName("md"), SourceFormat::folio);
    // A .gz ending is looked through to the one before it; with none there, as in guide.gz, the
    // folio format is left.
    EXPECT_EQ(tools::formatOfName("/usr/share/doc/apt/README.md.gz"), SourceFormat::markdown);
    EXPECT_EQ(tools::formatOfName("NEWS.TXT.GZ"), SourceFormat::text);
    EXPECT_EQ(tools::formatOfName("guide.gz"), SourceFormat::folio);
    EXPECT_EQ(tools::formatNamed("markdown"), SourceFormat::markdown);
    EXPECT_EQ(tools::formatNamed("text"), SourceFormat::text);
    EXPECT_EQ(tools::formatNamed("folio"), SourceFormat::folio);
    // The words are the formats' full names, not file extensions; an unknown word gives an empty
    // optional where formatOfName would fall back to folio.
    EXPECT_FALSE(tools::formatNamed("md").has_value());
    EXPECT_EQ(tools::titleFromName("a/b/Read Me.md"), "Read Me");
    // Nothing would be left without the extension, so the name stays whole as the title.
    EXPECT_EQ(tools::titleFromName(".md"), ".md");
    EXPECT_EQ(tools::titleFromName("doc/apt/README.md.gz"), "README");
    tools::ImportOptions print;
    print.kind = viewer::headerPrint;
    // The header line is the kind's byte and then the title: "p" and "a" from the file's name,
    // with x as the body. In plain text below, the lone x is itself taken as the title, so no body
    // follows.
    EXPECT_EQ(tools::compileSource("x", "a.md", SourceFormat::markdown, print).text, "pa\rx\r");
    EXPECT_EQ(tools::compileSource("x", "a.txt", SourceFormat::text, {.kind = viewer::headerTitle}).text, "#x\r");
}

// What an importer makes is a manuscript like any other: its source comes
// back out of it and compiles to the same bytes.
TEST(Import, TheSourceBackOutCompilesToTheSameBytes) {
    // The first document mixes styles, a link, a table and a quote. The second has twelve
    // sections, so its contents go past the digit keys and its links are written as references.
    const std::string documents[] = {
        "# G\n\n## A\n\nSee [b](#b) and **x** `y`.\n\n## B\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n> q\n",
        "# Many\n\n" + [] {
            std::string s;
            for (int n = 1; n <= 12; ++n) s += "## S" + std::to_string(n) + "\n\n[back](#s1) 1\n\n";
            return s;
        }(),
    };
    for (const std::string& d : documents) {
        tools::CompileResult r = tools::compileSource(d, "m.md", SourceFormat::markdown);
        ASSERT_TRUE(r.ok) << r.errors.front();
        tools::DecompileResult back = tools::decompileManuscript(r.text, "m.folio");
        EXPECT_TRUE(back.places.empty());
        // The source that comes back is in the folio format, not the Markdown that went in, so the
        // comparison is between the compiled bytes.
        EXPECT_EQ(tools::compileManuscript(back.source, "m.folio").text, r.text) << back.source;
    }
}

// ---------------------------------------------------------------------------
// folio-bind on documents of each format.

#if defined(FOLIO_BIND) && defined(FOLIO_FIRSTPAGE)

using fixtures::BindRun;
using fixtures::runTool;

const std::string notes = "# Notes\n\n## One\n\nSome **text**, and [two](#two).\n\n## Two\n\nDone.\n";

// The format comes from the name or from --from, the header's kind from
// --kind; what the reader carries is what the importer makes, and its
// source comes back out compiling to the same bytes.
TEST(Import, FolioBindTakesEachFormat) {
    fixtures::ScratchDir dir("import");
    // The same bytes under three names, so that a difference in the result can come only from the
    // format chosen. The name without an extension needs --from to be read as Markdown.
    dir.write("notes.md", notes);
    dir.write("notes.txt", notes);
    dir.write("notes", notes);
    dir.write("long.folio", "%title Long\n" + repeat("word ", 20) + "\n");
    const std::string reader = FOLIO_FIRSTPAGE;
    // Compiled here through the library, as the measure for what the tool puts into a reader.
    const std::string markdown = tools::compileSource(notes, "notes.md", SourceFormat::markdown).text;
    const std::string text = tools::compileSource(notes, "notes.txt", SourceFormat::text).text;
    tools::ImportOptions print;
    print.kind = viewer::headerPrint;
    // The last case wraps 100 columns of words: 16 words make 79 columns and the blank at the cut
    // goes, the other four move to a second line and keep their trailing blank. For the name "-"
    // the document is given on standard input, from the file named in input.
    struct Case {
        std::vector<std::string> args;
        std::string bytes;
        std::string input = "/dev/null";
    } cases[] = {
        {{"notes.md"}, markdown},
        {{"notes.txt"}, text},
        {{"--from", "markdown", "notes"}, markdown},
        {{"--from=text", "notes.md"}, text},
        {{"--from", "markdown", "-"}, tools::compileSource(notes, "-", SourceFormat::markdown).text, "notes"},
        {{"--kind", "print", "notes.md"}, tools::compileSource(notes, "notes.md", SourceFormat::markdown, print).text},
        {{"--wrap", "long.folio"}, "#Long\r" + repeat("word ", 15) + "word\rword word word word \r"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--reader", reader, "-o", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.back());
        BindRun run = runTool(dir, FOLIO_BIND, args, c.input == "/dev/null" ? c.input : dir.file(c.input));
        // The cases share one directory and overwrite the same outputs. Stopping here keeps the
        // steps below from reading a file that an earlier case left behind.
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        run = runTool(dir, FOLIO_BIND, {"--extract", "out", "-o", "-"});
        // Compared as a condition so that a failure prints the readable form rather than raw
        // control bytes.
        EXPECT_TRUE(run.output == c.bytes) << readable(run.output);
        run = runTool(dir, FOLIO_BIND, {"--extract", "out", "--source", "-o", "back.folio"});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        run = runTool(dir, FOLIO_BIND, {"--reader", reader, "back.folio", "-o", "again"});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        // Comparing the bound files also covers the header's kind, which has to survive the way
        // through the source for the print case to match.
        EXPECT_TRUE(dir.read("again") == dir.read("out")) << "the source back out binds the same reader";
    }
    // A web page bound from Markdown carries the same bytes, and those bytes
    // bound as they stand make the same reader.
#ifdef FOLIO_PAGE
    BindRun page = runTool(dir, FOLIO_BIND, {"--html", "--reader", FOLIO_PAGE, "notes.md", "-o", "notes.html"});
    ASSERT_EQ(page.exitCode, 0) << page.errors;
    page = runTool(dir, FOLIO_BIND, {"--extract", "notes.html", "-o", "notes.bin"});
    ASSERT_EQ(page.exitCode, 0) << page.errors;
    EXPECT_TRUE(dir.read("notes.bin") == markdown);
    ASSERT_EQ(runTool(dir, FOLIO_BIND, {"--reader", reader, "notes.md", "-o", "cooked"}).exitCode, 0);
    // With --raw the extracted bytes go in without being compiled again; the result must equal the
    // reader bound from the Markdown itself.
    ASSERT_EQ(runTool(dir, FOLIO_BIND, {"--raw", "--reader", reader, "notes.bin", "-o", "raw"}).exitCode, 0);
    EXPECT_TRUE(dir.read("raw") == dir.read("cooked"));
#endif
    // The second line is 100 columns wide, and 81 is the first column that does not fit.
    BindRun wide = runTool(dir, FOLIO_BIND, {"--check", "long.folio"});
    EXPECT_EQ(wide.errors, "long.folio:2:81: this line is wider than 80 columns\n") << "--wrap is off by default";
}

// Warnings come with a bound reader; errors, all of them, with none, and
// --check says the same.
TEST(Import, FolioBindTellsWarningsAndEveryError) {
    fixtures::ScratchDir dir("import");
    dir.write("warn.md", "<div>x</div>\n\ntext\n");
    dir.write("bad.md", "a \u263c\n\n<p>\n\nb \U0001F600 c \u2603\n");
    // The exact text of standard error, so nothing else may be printed there.
    const std::string warning = "warn.md:1:1: warning: an HTML block, left out: the reader shows no HTML\n";
    const std::string errors =
        "bad.md:3:1: warning: an HTML block, left out: the reader shows no HTML\n"
        "bad.md:1:3: \"\u263c\" (U+263C) cannot be shown: its code page 437 byte has a meaning of its own in the "
        "manuscript\n"
        "bad.md:5:3: \"\U0001F600\" (U+1F600) cannot be shown: code page 437 has no such character and none that "
        "spell it\n"
        "bad.md:5:7: \"\u2603\" (U+2603) cannot be shown: code page 437 has no such character and none that spell "
        "it\n";
    BindRun run = runTool(dir, FOLIO_BIND, {"--reader", FOLIO_FIRSTPAGE, "warn.md", "-o", "out"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, warning);
    EXPECT_TRUE(dir.exists("out"));
    run = runTool(dir, FOLIO_BIND, {"--check", "warn.md"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, warning);
    run = runTool(dir, FOLIO_BIND, {"--reader", FOLIO_FIRSTPAGE, "bad.md", "-o", "none"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, errors);
    // A refused document must leave no output file, not even an empty one.
    EXPECT_FALSE(dir.exists("none"));
    run = runTool(dir, FOLIO_BIND, {"--check", "bad.md"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, errors);
}

#endif  // FOLIO_BIND && FOLIO_FIRSTPAGE

}  // namespace
