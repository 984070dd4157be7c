// The manuscript tools: the compiler's bytes and error lines, the checks on
// raw manuscripts, folio-bind on built readers, and the built-in guide.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind_run.hpp"
#include "fake_mz.hpp"
#include "fixtures.hpp"
#include "host/script/script.hpp"
#include "tools/compiler/compiler.hpp"
#include "viewer/manuscript.hpp"

using namespace std::string_literals;

namespace {

// The compiler tests pass this name with the source text, and no file of that name is opened here.
// Expected error lines spell it out as the literal prefix "m.folio:", so the constant and those
// literals must change together.
constexpr const char* sourceName = "m.folio";

// The lines of a list as one text, a line end after each.
std::string joined(const std::vector<std::string>& lines) {
    // Each line gets its own line end, so one expected string can check the number, order and text
    // of several errors at once. An empty list gives an empty text.
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Builds the long inputs that sit on or just past a limit, so that the count stays readable in the
// table. A count of zero or less gives an empty text.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += piece;
    return out;
}

// ---------------------------------------------------------------------------
// Sources and the exact bytes they compile to.

struct GoodCase {
    // Names the case in failure messages, since the source itself may be thousands of characters
    // long.
    const char* what;
    std::string source;
    // The whole expected result. It is a std::string and not a character pointer because a
    // manuscript may hold byte 0.
    std::string bytes;
};

TEST(Compiler, SourcesCompileToTheseBytes) {
    const GoodCase cases[] = {
        {"made-up manuscript: print header and two lines", "%print Demo\nOne\nTwo\n", "pDemo\rOne\rTwo\r"},
        {"file header, header line only", "%file T\n", "fT\r"},
        {"title header, empty title", "%title\n", "#\r"},
        {"a tab in the title", "%print \tTitle\nx\n", "p\tTitle\rx\r"},
        {"no header line", "One\n", "One\r"},
        {"CR LF line ends, last line without a line end", "%title T\r\nA\r\nB", "#T\rA\rB\r"},
        {"a single empty line", "\n", "\r"},
        {"empty lines stay lines", "a\n\n\nb\n", "a\r\r\rb\r"},
        {"underline, emphasis, italic", "{u}U{/u}{b}B{/b}{i}I{/i}", "\x03U\x04\x06" "B\x05\x10I\x11\r"},
        {"literal brace, lone closing brace", "{{x} }", "{x} }\r"},
        {"hex bytes, either case", "{x00}{xFF}{x7e}{x0d}", "\x00\xff~\r\r"s},
        {"a tab stays a tab", "a\tb", "a\tb\r"},
        {"code page 437 characters", "\u00e9 \u00bd \u2591 \u2302 \u263a \u00a0", "\x82 \xab \xb0 \x7f \x01 \xff\r"},
        {"a leading byte order mark is dropped", "\xEF\xBB\xBFok", "ok\r"},
        {"a body may start with a header kind after a header line", "%title T\npage", "#T\rpage\r"},
        {"reference by number", "{->2} x\ny", "\x0f" "2 x\ry\r"},
        {"reference to a name given later", "see {->there}.\n\n{#there}here", "see \x0f" "3.\r\rhere\r"},
        {"a name counts the line ends a hex byte made", "a{x0D}{#n}b\n{->n}", "a\rb\r\x0f" "2\r"},
        {"made-up contents line", "1{u}{->42} Getting started{/u}\n" + repeat("\n", 41),
         "1\x03\x0f" "42 Getting started\x04\r" + repeat("\r", 41)},
        {"a style code keeps a digit apart from a reference",
         "{->a}{u}1{/u}{#a}", "\x0f" "1\x03" "1\x04\r"},
        {"80 columns with codes and markers taking none", "{->1}{b}" + repeat("a", 80) + "{/b}",
         "\x0f" "1\x06" + repeat("a", 80) + "\x05\r"},
        {"ten tabs are 80 columns", repeat("\t", 10), repeat("\t", 10) + "\r"},
        {"a title of 79 columns", "%title \t" + repeat("x", 71), "#\t" + repeat("x", 71) + "\r"},
        {"6998 body line ends", "%title T\n" + repeat("\n", 6998), "#T\r" + repeat("\r", 6998)},
    };
    for (const GoodCase& c : cases) {
        tools::CompileResult r = tools::compileManuscript(c.source, sourceName);
        // Expecting success and printing the error lines shows why a source was refused, where the
        // comparison of bytes below would only show an empty text.
        EXPECT_TRUE(r.ok) << c.what << ": " << joined(r.errors);
        EXPECT_EQ(r.text, c.bytes) << c.what;
    }
}

TEST(Compiler, TheLengthLimitIs19999Bytes) {
    // 249 lines of 79 characters and a line end, then 78 characters: with
    // the closing line end that is 19999 bytes; one character more is over.
    std::string body = repeat(repeat("a", 79) + "\n", 249) + repeat("a", 78);
    // The sum is 249 * 80 = 19920 bytes for the full lines, 78 for the last characters and 1 for
    // the line end the compiler adds, which gives 19999. The lines stay at 79 columns, so that the
    // width limit cannot be what refuses the longer source.
    tools::CompileResult fits = tools::compileManuscript(body, sourceName);
    ASSERT_TRUE(fits.ok) << joined(fits.errors);
    EXPECT_EQ(fits.text.size(), 19999u);
    tools::CompileResult over = tools::compileManuscript(body + "a", sourceName);
    EXPECT_EQ(joined(over.errors), "m.folio:250:80: the manuscript comes to 20000 bytes, more than the 19999 the reader holds\n");
}

// ---------------------------------------------------------------------------
// Bad sources and the one error line each gets.

struct BadCase {
    std::string source;
    // The loops put "m.folio:" only before the first line and a line end after the last. A row
    // that expects several errors must therefore write the prefix itself from its second line on.
    std::string error;  // after "m.folio:"
};

TEST(Compiler, BadSourcesGetThisErrorLine) {
    // This tail is shared by the characters whose code page 437 byte the reader would take for a
    // control: U+2665 is byte 3, U+263C is byte 15 and U+266A is byte 13. U+263A, byte 1, compiles
    // as a plain character in the table of good sources.
    const std::string controlByte = " would be a control byte in the body; use its tag, or {xHH} if the byte is meant";
    const BadCase cases[] = {
        {"", "1:1: the manuscript is empty"},
        {"f\n", "1:1: the first byte is read as a header kind (\"#\", \"f\" or \"p\"); start with a %print, "
                "%file or %title line"},
        {"{x23} heading", "1:1: the first byte is read as a header kind (\"#\", \"f\" or \"p\"); start with a "
                          "%print, %file or %title line"},
        {"%head T\nx", "1:1: unknown header line; the first line may be %print, %file or %title"},
        {"%print\tT\n", "1:7: one blank must follow the header word"},
        {"ab{q}c", "1:3: unknown tag {q}"},
        {"ab{B}", "1:3: unknown tag {B}"},
        {"x\nab{u", "2:3: a \"{\" that opens no tag; write \"{{\" for a \"{\""},
        {"a{b{/b}", "1:2: a \"{\" that opens no tag; write \"{{\" for a \"{\""},
        {"{x4G}", "1:4: {x..} needs exactly two hex digits, as in {x0F}"},
        {"{x4}", "1:4: {x..} needs exactly two hex digits, as in {x0F}"},
        {"{x123}", "1:5: {x..} needs exactly two hex digits, as in {x0F}"},
        {"x\n1 {->nope} a", "2:6: unknown name \"nope\""},
        {"{->3}\nb", "1:4: there is no body line 3; the body has 2 lines"},
        {"{->0}", "1:4: there is no body line 0; the body has 1 line"},
        {"{->}", "1:4: a reference needs a name or a line number, as in {->intro} or {->42}"},
        {"{->4a}", "1:5: a reference needs a name or a line number, as in {->intro} or {->42}"},
        {"{#1a}", "1:3: a name starts with a letter and holds letters, digits, \"-\", \"_\" and \".\""},
        {"{#a b}", "1:4: a name starts with a letter and holds letters, digits, \"-\", \"_\" and \".\""},
        {"{#a}\n{#a}", "2:3: the name is already given on line 1"},
        {"1{->a}5 {#a}", "1:7: a visible digit right after a reference would be read as part of its line number"},
        {"{->a}{#b}5{#a}", "1:10: a visible digit right after a reference would be read as part of its line number"},
        {"{->a}{x35}{#a}", "1:6: a visible digit right after a reference would be read as part of its line number"},
        {"a\rb", "1:2: a carriage return without a line feed"},
        {"ok\n\xff", "2:1: the source is not valid UTF-8"},
        {"\xc3(", "1:1: the source is not valid UTF-8"},
        {"\xe0\x80\xaf", "1:1: the source is not valid UTF-8"},
        {"1 \u20ac", "1:3: \"\u20ac\" (U+20AC) has no code page 437 byte"},
        {"a\x01", "1:2: U+0001 has no code page 437 byte"},
        {"x\u2665", "1:2: \"\u2665\" (U+2665)" + controlByte},
        {"x\u263c12", "1:2: \"\u263c\" (U+263C)" + controlByte},
        {"x\u266a", "1:2: \"\u266a\" (U+266A)" + controlByte},
        {"%title a\u266a\n", "1:9: \"\u266a\" (U+266A)" + controlByte},
        {"%title {u}x{/u}\n", "1:8: tags other than {{ and {xHH} have no meaning in the title\n"
                               "m.folio:1:12: tags other than {{ and {xHH} have no meaning in the title"},
        {"%title {#t}\n", "1:8: tags other than {{ and {xHH} have no meaning in the title"},
        {"%title a{x0D}\n", "1:9: the title cannot hold a line end (byte 13)"},
        {repeat("a", 81), "1:81: this line is wider than 80 columns"},
        {"ok\n{b}" + repeat("a", 80) + "{/b}b", "2:88: this line is wider than 80 columns"},
        {repeat("\t", 10) + "a", "1:11: this line is wider than 80 columns"},
        {"a" + repeat("\t", 10), "1:11: this line is wider than 80 columns"},
        {"%title " + repeat("x", 80) + "\n", "1:87: the title is wider than 79 columns"},
        {"%title \t" + repeat("x", 72) + "\n", "1:80: the title is wider than 79 columns"},
        {"%title " + repeat("x", 75) + "\t\n", "1:83: the title is wider than 79 columns"},
        {repeat("\n", 6999), "6999:1: the body has 6999 line ends, more than the 6998 the reader holds"},
        {"%title T\n" + repeat("\n", 7200), "7000:1: the body has 7200 line ends, more than the 6998 the reader holds"},
        {"{->2}\n{x0F}9", "2:1: the marker names line 9, but the body has 2 lines"},
    };
    for (const BadCase& c : cases) {
        tools::CompileResult r = tools::compileManuscript(c.source, sourceName);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(joined(r.errors), "m.folio:" + c.error + "\n") << c.source;
        // A refused source gives no bytes at all, so a caller cannot take a half-compiled text for
        // a manuscript.
        EXPECT_TRUE(r.text.empty());
    }
}

// Every error of a source comes in one run, in the order of the places,
// whichever stage finds it: a reference is resolved after every tag is
// read, a line's width is known at its end, and yet they are told where
// they stand. A wrong character leaves a stand-in, so the columns after it
// are still the author's.
TEST(Compiler, EveryErrorComesInOneRunInTheOrderOfItsPlace) {
    const BadCase cases[] = {
        {"%title T\nok\n{->nowhere} here\nand {q} there\n",
         "3:4: unknown name \"nowhere\"\nm.folio:4:5: unknown tag {q}"},
        {"\u20ac{q}" + repeat("a", 80) + "\n{->9}\xff{#x}{#x}",
         "1:1: \"\u20ac\" (U+20AC) has no code page 437 byte\nm.folio:1:2: unknown tag {q}\n"
         "m.folio:1:84: this line is wider than 80 columns\nm.folio:2:4: there is no body line 9; the body has 2 lines\n"
         "m.folio:2:6: the source is not valid UTF-8\nm.folio:2:13: the name is already given on line 2"},
        {"%head T\na{b\n{x4}\r\n{->1}2 and \u2665",
         "1:1: unknown header line; the first line may be %print, %file or %title\n"
         "m.folio:2:2: a \"{\" that opens no tag; write \"{{\" for a \"{\"\n"
         "m.folio:3:4: {x..} needs exactly two hex digits, as in {x0F}\n"
         "m.folio:4:6: a visible digit right after a reference would be read as part of its line number\n"
         "m.folio:4:12: \"\u2665\" (U+2665) would be a control byte in the body; use its tag, or {xHH} if the byte is "
         "meant"},
    };
    for (const BadCase& c : cases) {
        tools::CompileResult r = tools::compileManuscript(c.source, sourceName);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(joined(r.errors), "m.folio:" + c.error + "\n") << c.source;
    }
    // A file that is no source at all: the first 50 places, then a count.
    std::string many = repeat("\u20ac\n", 70);
    tools::CompileResult r = tools::compileManuscript(many, sourceName);
    // This must stop the test on a mismatch, because the lines below index the list up to entry
    // 50.
    ASSERT_EQ(r.errors.size(), 51u);
    EXPECT_EQ(r.errors[0], "m.folio:1:1: \"\u20ac\" (U+20AC) has no code page 437 byte");
    EXPECT_EQ(r.errors[49], "m.folio:50:1: \"\u20ac\" (U+20AC) has no code page 437 byte");
    EXPECT_EQ(r.errors[50], "and 20 more");
}

// --wrap: a line too wide is cut at its last blank that fits, its
// continuation indented as the line is; a style open at a cut is closed and
// opened again, so that the next line shows it even at the top of the
// screen; what has no blank to cut at is still refused, at the author's
// own place.
TEST(Compiler, WrapCutsLongLinesAtBlanks) {
    // Sixteen pieces of five characters. The last blank is column 80 itself, so this text fits
    // alone, and whatever follows it forces a cut.
    const std::string words = repeat("abcd ", 16);  // 80 columns with the last blank
    // The blank at a cut is dropped, and the rest moves to a new line. In the indented row the tab
    // and blank take 9 columns, 13 pieces of 5 bring that to 74 and one more word to 78; the next
    // word would end at 83, so the cut falls after the fourteenth word. In the style row byte 5
    // closes the emphasis before the line end and byte 6 opens it again behind it.
    const GoodCase good[] = {
        {"a line that fits is left as it is", "%title T\n" + repeat("x", 80) + "\n  a  b \n", "#T\r" + repeat("x", 80) + "\r  a  b \r"},
        {"a cut at the last blank that fits", words + "efgh ijkl", repeat("abcd ", 15) + "abcd\refgh ijkl\r"},
        {"the continuation is indented as the line", "\t " + words, "\t " + repeat("abcd ", 13) + "abcd\r\t abcd abcd \r"},
        {"a style open at the cut", "{b}" + words + "x{/b} y", "\x06" + repeat("abcd ", 15) + "abcd\x05\r\x06x\x05 y\r"},
        {"tags take no column, {{ takes one", "{u}{/u}{#n}{{" + repeat("a", 78) + " b{->n}", "\x03\x04{" + repeat("a", 78) + "\rb\x0f" "1\r"},
        {"the header line is never wrapped", "%print " + repeat("t ", 39) + "\n" + words + "z",
         "p" + repeat("t ", 39) + "\r" + repeat("abcd ", 15) + "abcd\rz\r"},
    };
    for (const GoodCase& c : good) {
        tools::CompileResult r = tools::compileManuscript(c.source, sourceName, {.wrap = true});
        EXPECT_TRUE(r.ok) << c.what << ": " << joined(r.errors);
        EXPECT_EQ(r.text, c.bytes) << c.what;
        // The same source is compiled without wrapping as well. If it is accepted that way no line
        // was too wide, and then wrapping must not have changed a byte. Sources that need a cut
        // are refused here and skip the comparison.
        tools::CompileResult plain = tools::compileManuscript(c.source, sourceName);
        if (plain.ok) {
            EXPECT_EQ(plain.text, r.text) << c.what << ": without --wrap";
        }
    }
    // In the first row the cut at the blank leaves 81 letters, still one too many, and the error
    // names the last of them at its source column, 3 + 81 = 84, not at its column in the wrapped
    // line. The other rows check that places behind a cut also stay those of the source: {q}
    // starts at character 81, right after the 80 of the words.
    const BadCase bad[] = {
        {"ab " + repeat("w", 81), "1:84: this line is wider than 80 columns"},
        {words + "{q} \u20ac", "1:81: unknown tag {q}\nm.folio:1:85: \"\u20ac\" (U+20AC) has no code page 437 byte"},
        {"x\n" + words + "{->nowhere}", "2:84: unknown name \"nowhere\""},
    };
    for (const BadCase& c : bad) {
        tools::CompileResult r = tools::compileManuscript(c.source, sourceName, {.wrap = true});
        EXPECT_EQ(joined(r.errors), "m.folio:" + c.error + "\n") << c.source;
    }
}

// A message never hands the terminal a character it would act on: C0 and
// C1 controls (U+009B is CSI on some terminals), separators and the
// invisible format characters show as U+XXXX.
TEST(Compiler, MessagesShowCharactersATerminalWouldActOnAsCodes) {
    // Letters that can be shown, such as the accented ones in the last row, stay as they are, so
    // an author still recognizes the tag. In the second row the literal is split because 31 would
    // otherwise sit directly behind an escape and be hard to tell from it.
    const BadCase cases[] = {
        {"a\u0085b", "1:2: U+0085 has no code page 437 byte"},
        {"\u009b" "31m", "1:1: U+009B has no code page 437 byte"},
        {"x\u2028", "1:2: U+2028 has no code page 437 byte"},
        {"x\u202e", "1:2: U+202E has no code page 437 byte"},
        {"x{\x1b[2J}", "1:2: unknown tag {U+001B[2J}"},
        {"{\u009b\u2029\u200b}", "1:1: unknown tag {U+009BU+2029U+200B}"},
        {"{\u00e9t\u00e9}", "1:1: unknown tag {\u00e9t\u00e9}"},
    };
    for (const BadCase& c : cases) {
        EXPECT_EQ(joined(tools::compileManuscript(c.source, sourceName).errors), "m.folio:" + c.error + "\n") << c.error;
    }
    // These texts go straight to the function, without a source around them. It also has to cope
    // with bytes that are not UTF-8, which it writes as \xFF, so a broken byte looks different
    // from a refused character written as U+XXXX.
    const std::pair<std::string, std::string> texts[] = {
        {"plain, \u00e9, \u2591 and \u2665", "plain, \u00e9, \u2591 and \u2665"},
        {"\x1b[2J\x07", "U+001B[2JU+0007"},
        {"a\u0085\u009b", "aU+0085U+009B"},
        {"bad \xff bytes \xc3", "bad \\xFF bytes \\xC3"},
        {"\u2066hidden\u2069 \ufeff", "U+2066hiddenU+2069 U+FEFF"},
    };
    // The loop compares whole strings, so a row fails as well if a character that needs no code is
    // replaced.
    for (const auto& [text, shown] : texts) EXPECT_EQ(tools::printableText(text), shown) << shown;
}

// ---------------------------------------------------------------------------
// Raw manuscripts: the bytes as they stand, lines counted by byte 13.

TEST(Compiler, RawManuscriptsAreCheckedAsTheyStand) {
    const GoodCase good[] = {
        {"made-up manuscript", "pDemo\rOne\rTwo\r", "pDemo\rOne\rTwo\r"},
        {"a last line without a line end, and a marker to it", "\x0f" "2\rBC", "\x0f" "2\rBC"},
        {"bytes 255, 10 and 126 are characters", "a\xff\n~\r", "a\xff\n~\r"},
        {"a header kind is a header line in raw bytes", "#T\r", "#T\r"},
        {"leading zeros and five digits", "\x0f" "00001 A\r", "\x0f" "00001 A\r"},
    };
    for (const GoodCase& c : good) {
        tools::CompileResult r = tools::checkRawManuscript(c.source, sourceName);
        EXPECT_TRUE(r.ok) << c.what << ": " << joined(r.errors);
        EXPECT_EQ(r.text, c.bytes) << c.what;
    }
    const BadCase bad[] = {
        {"", "1:1: the manuscript is empty"},
        {"pTitle", "1:6: the header line has no line end"},
        {"A\r\x0f", "2:1: a marker (byte 15) without a line number"},
        {"\x0f\x03" "1\r", "1:1: a marker (byte 15) without a line number"},
        {"A\r\x0f" "3\r", "2:1: the marker names line 3, but the body has 2 lines"},
        {"\x0f" "123456\r", "1:1: a marker followed by more than five digits: the reader hides them all but reads "
                            "only five"},
        {"#T\r" + repeat("a", 81) + "\r", "2:81: this line is wider than 80 columns"},
        {"f" + repeat("a", 80) + "\r", "1:81: the title is wider than 79 columns"},
        {repeat("\r", 6999), "6999:1: the body has 6999 line ends, more than the 6998 the reader holds"},
        {repeat("a", 20000), "1:81: this line is wider than 80 columns\n"
                             "m.folio:1:20000: the manuscript comes to 20000 bytes, more than the 19999 the reader holds"},
    };
    for (const BadCase& c : bad) {
        tools::CompileResult r = tools::checkRawManuscript(c.source, sourceName);
        // Only the first 20 bytes go into a failure message, as some of these sources run to
        // thousands.
        EXPECT_EQ(joined(r.errors), "m.folio:" + c.error + "\n") << c.source.substr(0, 20);
    }
}

// ---------------------------------------------------------------------------
// Finding the block in an executable.

const std::string sig = "FOLIO-MANUSCRIPT";

// A whole block: the signature, the length, the text and blanks.
std::string blockOf(const std::string& text) {
    // The length field holds one more than the bytes of the text, low byte first. For "abcd" that
    // is 5, stored as 05 00. Blanks fill the rest, so a block has the same size whatever its text;
    // the text must not be longer than the capacity, or the unsigned subtraction for the blanks
    // wraps around.
    std::size_t length = text.size() + 1;
    return sig + static_cast<char>(length & 0xFF) + static_cast<char>(length >> 8) + text +
           std::string(viewer::manuscriptCapacity - text.size(), ' ');
}

// A block with its length field set to `length`, whatever the text.
std::string withLength(std::string block, std::size_t length) {
    // The field is the two bytes right behind the 16 of the signature. The block is taken by
    // value, so the caller's copy keeps its true length.
    block[16] = static_cast<char>(length & 0xFF);
    block[17] = static_cast<char>(length >> 8);
    return block;
}

// A DOS program: the block is the last of its data, inside the load image
// its header describes, and a header DOS could not load is refused.
TEST(Binder, InADosProgramTheBlockEndsItsData) {
    // One whole program is built first, and the variants below mostly change a single thing in it,
    // so that each error can be traced to one cause.
    const std::string block = blockOf("abcd");
    // The real signature damaged, the text quoting a block that would be
    // whole if the blanks after the image were the block's (no padding: the
    // block ends on a paragraph).
    std::string damaged = blockOf("see " + sig + std::string("\x05\x00", 2) + "abcd");
    damaged[3] = 'l';
    // The 14 bytes of data and a block of 20018 make 20032, which is 1252 paragraphs of 16, so no
    // padding follows the block. The 64 blanks given as the third argument come after the image,
    // where a search that ran past its end would take them for the quoted block's filling.
    const std::string quoteData(14, 'd');
    const std::string file = fixtures::fakeMz(block);
    std::string cut = file;
    // The header still describes the full program, so the file ends 100 bytes before the image
    // does.
    cut.resize(cut.size() - 100);
    // Word 0x0E is SS, counted in paragraphs from the start of the load image, which begins 32
    // bytes into the file. The block's place in the image divided by 16, plus one, is a paragraph
    // that starts behind the block's first byte, so the block no longer lies within the data
    // segment.
    std::string notData = fixtures::withWord(file, 0x0E, (fixtures::mzBlockAt() - 32) / 16 + 1);
    // The numbers given to withWord are offsets in the MZ header: 0x02 bytes in the last page,
    // 0x04 pages, 0x06 relocations, 0x08 header size in paragraphs, 0x0A extra memory wanted, 0x0E
    // SS, 0x16 CS and 0x18 the place of the relocation table. One relocation of 4 bytes at 0x1E
    // ends at 34, past the header's 32. In the row with a stray x, byte 22 is the first one behind
    // the text: 16 for the signature, 2 for the length and 4 for "abcd".
    struct Case {
        const char* what;
        std::string file;
        std::string error;       // empty: found
        std::size_t offset = 0;  // when found
    } cases[] = {
        {"the block last in the data", file, "", fixtures::mzBlockAt()},
        {"padded to a paragraph", fixtures::fakeMz(block, "data"), "", fixtures::mzBlockAt("data")},
        {"the text quotes the signature", fixtures::fakeMz(blockOf("see " + sig + " here")), "", fixtures::mzBlockAt()},
        {"the block's signature damaged, its text quoting a block", fixtures::fakeMz(damaged, quoteData, std::string(64, ' ')),
         "the manuscript block is damaged: it does not start with FOLIO-MANUSCRIPT"},
        {"a block that is not the last of the data", fixtures::fakeMz(block + std::string(40, 'x')),
         "the manuscript block is damaged: it does not start with FOLIO-MANUSCRIPT"},
        {"a block after the load image", fixtures::fakeMz("", fixtures::mzData, block), "no manuscript block: this is not a built reader"},
        {"the block before the data segment", notData, "the manuscript block is not in the program's data segment"},
        {"length 0", fixtures::fakeMz(withLength(block, 0)),
         "the manuscript block is damaged: its length is outside 2..20000"},
        {"a byte after the text that is no blank", fixtures::fakeMz(block.substr(0, 22) + "x" + block.substr(23)),
         "the manuscript block is damaged: its text is not followed by blanks"},
        {"no block", fixtures::fakeMz(""), "no manuscript block: this is not a built reader"},
        {"XX for MZ", "XX" + file.substr(2), "no manuscript block: this is not a built reader"},
        {"only the block", block, "no manuscript block: this is not a built reader"},
        {"only the start of a header", file.substr(0, 20), "the MZ header is cut short"},
        {"cut short", cut, "the program the MZ header describes runs past the end of the file"},
        {"page count FFFFh", fixtures::withWord(file, 0x04, 0xFFFF),
         "the program the MZ header describes runs past the end of the file"},
        {"page count 0", fixtures::withWord(file, 0x04, 0), "the MZ header is damaged: its page count or last page is no program's"},
        {"bytes in the last page 512", fixtures::withWord(file, 0x02, 512),
         "the MZ header is damaged: its page count or last page is no program's"},
        {"header size FFFFh", fixtures::withWord(file, 0x08, 0xFFFF),
         "the MZ header is damaged: its size is not one a program can have"},
        {"header size 1", fixtures::withWord(file, 0x08, 1), "the MZ header is damaged: its size is not one a program can have"},
        {"relocation count FFFFh", fixtures::withWord(file, 0x06, 0xFFFF), "the MZ header's relocations run past the header"},
        {"relocation table past the header", fixtures::withWord(fixtures::withWord(file, 0x06, 1), 0x18, 0x1E),
         "the MZ header's relocations run past the header"},
        {"memory wanted FFFFh", fixtures::withWord(file, 0x0A, 0xFFFF),
         "the program the MZ header describes needs more than the 640 KB of a PC"},
        {"entry point outside", fixtures::withWord(file, 0x16, 0xFFFF), "the MZ header's entry point is outside the program"},
        {"SS outside", fixtures::withWord(file, 0x0E, 0xFFFF), "the MZ header's data segment (SS) is outside the program"},
    };
    for (const Case& c : cases) {
        tools::BlockSearch found = tools::findManuscriptBlock(c.file);
        EXPECT_EQ(found.error, c.error) << c.what;
        // The flag and the message must agree: an error text is given exactly when no block was
        // found.
        EXPECT_EQ(found.ok, c.error.empty()) << c.what;
        if (c.error.empty()) {
            EXPECT_EQ(found.offset, c.offset) << c.what;
        }
    }
    // The new text is shorter than the old "abcd", so comparing with a freshly built program also
    // shows that the leftover bytes became blanks and the length field was set to 3. The result is
    // then searched and read like any other built program.
    std::string bound = tools::bindManuscript(file, fixtures::mzBlockAt(), "xy");
    EXPECT_EQ(bound, fixtures::fakeMz(blockOf("xy")));
    EXPECT_EQ(tools::findManuscriptBlock(bound).offset, fixtures::mzBlockAt());
    EXPECT_EQ(tools::extractManuscript(bound, fixtures::mzBlockAt(), "r").text, "xy");
    // A length of 1 would mean an empty text, which is just below the lowest length accepted. The
    // error carries the name that was passed in and no line or column, because it concerns the
    // block and not a place in a text.
    EXPECT_EQ(joined(tools::extractManuscript(fixtures::fakeMz(withLength(block, 1)), fixtures::mzBlockAt(), "r").errors),
              "r: the manuscript block is damaged: its length is outside 2..20000\n");
}

// A small ELF file of its own: the file header, the sections' bytes, their
// names, then the section headers (a null one first, the names last).
struct FakeSection {
    std::string name;
    // For a section of type 8 only the size of these bytes is used, for its header; the bytes
    // themselves are left out of the file.
    std::string bytes;
    std::uint32_t type = 1;  // bytes in the file; 8: memory only
};

// Lays the file out from front to back while noting where each part landed, and writes the section
// headers last, when all offsets are known. The first flag chooses 64-bit or 32-bit fields, the
// second the byte order; both change only the numbers in the headers, not the bytes of the
// sections.
std::string fakeElf(bool wide, bool bigEndian, const std::vector<FakeSection>& sections) {
    std::string file(wide ? 64 : 52, '\0');
    // Writes a number of the given width at a place in the file and lengthens the file if it ends
    // too early. With the value 0x1234 and width 2 the low byte 0x34 goes to the second place in
    // big-endian order and to the first in little-endian order.
    auto put = [&](std::size_t at, std::uint64_t value, std::size_t width) {
        if (file.size() < at + width) file.resize(at + width, '\0');
        for (std::size_t k = 0; k < width; ++k)
            file[at + (bigEndian ? width - 1 - k : k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
    };
    // The length 4 replaces the start of the header without changing its size. The literal is
    // split because E is a hex digit and would become part of the escape.
    file.replace(0, 4, "\x7F" "ELF");
    // Bytes 4 to 6 tell a reader how to take everything after them: the class (2 for 64-bit, 1 for
    // 32-bit), the byte order (1 for little-endian, 2 for big-endian) and the format version. They
    // are single bytes, so they can be read before the byte order is known.
    file[4] = wide ? 2 : 1;
    file[5] = bigEndian ? 2 : 1;
    file[6] = 1;
    // The table of names starts with a zero byte, so that offset 0, which the null section header
    // uses, is the empty name.
    std::string names(1, '\0');
    struct Placed {
        std::uint64_t name, offset, size;
        std::uint32_t type;
    };
    std::vector<Placed> placed;
    for (const FakeSection& s : sections) {
        // The offsets are taken before the name and the bytes are appended, so they point at the
        // start of each. Putting this line after the appends would make every header point behind
        // its section.
        placed.push_back({names.size(), file.size(), s.bytes.size(), s.type});
        names += s.name + '\0';
        // Type 8 takes no room in the file, yet its header still states a size, so the next
        // section may get the same offset.
        if (s.type != 8) file += s.bytes;
    }
    // The table of names lists itself too. Its size is not known until its own name has been
    // added, so 0 stands here and is replaced two steps later, before the table goes into the
    // file.
    placed.push_back({names.size(), file.size(), 0, 3});
    names += ".shstrtab";
    names += '\0';
    placed.back().size = names.size();
    file += names;
    // A section header has 64 bytes in the 64-bit form and 40 in the 32-bit form; its offset and
    // size fields are 8 or 4 bytes wide.
    const std::size_t entry = wide ? 64 : 40, word = wide ? 8 : 4;
    const std::size_t headers = file.size();
    // The file header gets the place of the section headers, the size of one, their number and the
    // index of the one for the names. The null header adds one to the number and shifts the others
    // up, so two sections and the names table give a count of 4 and index 3, which is
    // placed.size().
    put(wide ? 0x28 : 0x20, headers, word);
    put(wide ? 0x3A : 0x2E, entry, 2);
    put(wide ? 0x3C : 0x30, placed.size() + 1, 2);
    put(wide ? 0x3E : 0x32, placed.size(), 2);
    // The new room is filled with zeros, which already makes entry 0 a valid null header and
    // leaves the fields not set below at 0.
    file.resize(headers + entry * (placed.size() + 1), '\0');
    for (std::size_t k = 0; k < placed.size(); ++k) {
        // The k + 1 skips the null header at index 0.
        std::size_t at = headers + entry * (k + 1);
        put(at, placed[k].name, 4);
        put(at + 4, placed[k].type, 4);
        put(at + (wide ? 0x18 : 0x10), placed[k].offset, word);
        put(at + (wide ? 0x20 : 0x14), placed[k].size, word);
    }
    return file;
}

TEST(Binder, InAnElfFileTheBlockIsItsOwnSection) {
    const std::string block = blockOf("see " + sig + " here");
    std::string damaged = block;
    damaged[0] = 'X';
    // The ordinary code section holds a complete, valid block. A search through the bytes of the
    // file would meet it first, so these cases only pass if the block is found through the
    // section's name.
    const FakeSection code{".text", "code " + blockOf("a decoy")};
    const FakeSection good{".folio.manuscript", block};
    // The code section directly follows the file header of 64 or 52 bytes and the block follows
    // the code, so the expected offset is the sum of the two sizes.
    const std::size_t at64 = 64 + code.bytes.size(), at32 = 52 + code.bytes.size();
    // The section headers are the last thing in the file, so taking off 10 bytes damages the last
    // header and nothing else.
    std::string cutHeaders = fakeElf(true, false, {code, good});
    cutHeaders.resize(cutHeaders.size() - 10);
    std::string pastTheEnd = fakeElf(true, false, {code, good});
    // This cuts 100 bytes into the block; the names and the section headers, which stood behind
    // it, are gone as well, while the file header still points to them.
    pastTheEnd.resize(at64 + 100);
    // A length of 0 is accepted here, though the same block in a DOS program is refused: for an
    // ELF file the name, size and signature of the section are enough to find it. The size must
    // match exactly, as one byte more is already an error.
    struct Case {
        const char* what;
        std::string file;
        std::string error;
        std::size_t offset = 0;
    } cases[] = {
        {"64-bit, little-endian", fakeElf(true, false, {code, good}), "", at64},
        {"32-bit, big-endian", fakeElf(false, true, {code, good}), "", at32},
        {"a length the binder will mend", fakeElf(true, false, {code, {".folio.manuscript", withLength(block, 0)}}), "",
         at64},
        {"a block elsewhere, no section", fakeElf(true, false, {code}), "no manuscript block: this is not a built reader"},
        {"the section's signature damaged", fakeElf(true, false, {code, {".folio.manuscript", damaged}}),
         "the manuscript block is damaged: it does not start with FOLIO-MANUSCRIPT"},
        {"a section of another size", fakeElf(true, false, {code, {".folio.manuscript", block + "x"}}),
         "the manuscript section is not one block of 20018 bytes"},
        {"memory only", fakeElf(true, false, {code, {".folio.manuscript", block, 8}}),
         "section .folio.manuscript holds no bytes in the file"},
        {"two sections", fakeElf(true, false, {code, good, good}), "more than one section .folio.manuscript"},
        {"section headers cut short", cutHeaders, "the ELF headers are cut short or point outside the file"},
        {"the section past the end", pastTheEnd, "the ELF headers are cut short or point outside the file"},
        {"only the magic number", "\x7F" "ELF", "the ELF headers are cut short or point outside the file"},
    };
    for (const Case& c : cases) {
        tools::BlockSearch found = tools::findManuscriptBlock(c.file);
        EXPECT_EQ(found.error, c.error) << c.what;
        EXPECT_EQ(found.ok, c.error.empty()) << c.what;
        if (c.error.empty()) {
            EXPECT_EQ(found.offset, c.offset) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------
// folio-bind on built readers.

#ifdef FOLIO_BIND

using fixtures::BindRun;
using fixtures::firstPageOnScriptHost;
using fixtures::runBind;
using fixtures::shellQuote;

// The rows a bound folio-firstpage prints: its own first page.
std::vector<std::string> firstPageOf(const std::string& program) {
    // Runs the program and splits what it prints into rows without their line ends. If it cannot
    // be started the list is empty, which the callers notice when they compare it with the
    // expected page.
    std::vector<std::string> rows;
    std::FILE* p = ::popen(shellQuote(program).c_str(), "r");
    if (!p) return rows;
    std::string all;
    char buf[4096];
    // Reads until fread returns 0. The count is passed to append, so zero bytes in the output are
    // kept.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
    ::pclose(p);
    // A row is taken only when its line end is found; output behind the last line end does not
    // become a row.
    for (std::size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
        rows.push_back(all.substr(at, nl - at));
    return rows;
}

const std::string sourceA = "%print Bound for the test\n1{->two} {b}Second line{/b}\n{#two}Here\tit is\n";
// B quotes the block's signature, as the guide does.
const std::string sourceB = "%title Another one\nquite different text, naming FOLIO-MANUSCRIPT\n";

// Meant for sources known to be good: a source with errors gives an empty text, and the errors are
// dropped.
std::string compiled(const std::string& source) { return tools::compileManuscript(source, sourceName).text; }

TEST(Binder, ABoundReaderShowsItsOwnFirstPageAndExtractGivesItsBytes) {
    fixtures::ScratchDir dir("bind");
    dir.write("a.folio", sourceA);
    // The paths are quoted because the arguments are passed as one command line.
    BindRun r = runBind(dir, "--reader " + shellQuote(FOLIO_FIRSTPAGE) + " " + shellQuote(dir.file("a.folio")) + " -o " +
                          shellQuote(dir.file("reader-a")));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("reader-a").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "the run bit";

    std::vector<std::string> shown = firstPageOf(dir.file("reader-a"));
    // The expected page comes from the same bytes shown on the script host in this process, so the
    // bound program must carry the text and also show it the same way.
    EXPECT_EQ(shown, firstPageOnScriptHost(compiled(sourceA)));
    // The rows are indexed below, so a page that is too short has to end the test here.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].substr(0, 18), "Bound for the test");
    // The source line is "1{->two} {b}Second line{/b}". The marker with its number and the style
    // codes take no columns, so only "1 Second line" and the blanks after it are seen.
    EXPECT_EQ(shown[1].substr(0, 14), "1 Second line ");

    // Extracting gives the compiled bytes back, not the source text: tags and names are already
    // codes and numbers by then.
    r = runBind(dir, "--extract " + shellQuote(dir.file("reader-a")) + " -o " + shellQuote(dir.file("a.bytes")));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(dir.read("a.bytes"), compiled(sourceA));
}

// Two readers bound from one build differ from it and from each other only
// inside the block, so the reader reads the block and nothing else changes.
TEST(Binder, TwoReadersFromOneBuildDifferOnlyInTheBlock) {
    fixtures::ScratchDir dir("bind");
    dir.write("a.folio", sourceA);
    // The second text is compiled here and bound with --raw, so the test goes through both ways of
    // giving the binder a manuscript.
    dir.write("b.raw", compiled(sourceB));
    // The program that prints its first page must stay at index 0, because the last check runs the
    // file "two-0" and reads its output. The full reader is added only if it has been built.
    std::vector<std::string> builds = {FOLIO_FIRSTPAGE};
#ifdef FOLIO_READER
    if (std::filesystem::exists(FOLIO_READER)) builds.push_back(FOLIO_READER);
#endif
    const std::string a = compiled(sourceA), b = compiled(sourceB);
    for (std::size_t k = 0; k < builds.size(); ++k) {
        const std::string& build = builds[k];
        const std::string one = dir.file("one-" + std::to_string(k)), two = dir.file("two-" + std::to_string(k)),
                          three = dir.file("three-" + std::to_string(k));
        ASSERT_EQ(runBind(dir, "--reader " + shellQuote(build) + " " + shellQuote(dir.file("a.folio")) + " -o " +
                                   shellQuote(one))
                      .exitCode,
                  0);
        ASSERT_EQ(runBind(dir, "--raw --reader " + shellQuote(build) + " " + shellQuote(dir.file("b.raw")) +
                                   " -o " + shellQuote(two))
                      .exitCode,
                  0);
        // A bound reader is a built reader too, even with the signature in its text.
        ASSERT_EQ(runBind(dir, "--reader " + shellQuote(two) + " " + shellQuote(dir.file("a.folio")) + " -o " +
                                   shellQuote(three))
                      .exitCode,
                  0);
        std::ifstream in(build, std::ios::binary);
        std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string oneBytes = dir.read(one), twoBytes = dir.read(two);
        // The block is searched in the unbound build, and its offset then serves for both bound
        // files. That is valid because the sizes are checked to be equal and binding must not move
        // anything.
        tools::BlockSearch block = tools::findManuscriptBlock(original);
        ASSERT_TRUE(block.ok) << build << ": " << block.error;
        ASSERT_EQ(oneBytes.size(), original.size());
        ASSERT_EQ(twoBytes.size(), original.size());
        std::size_t from = block.offset, to = block.offset + viewer::manuscriptBlockSize;
        for (const std::string* bound : {&oneBytes, &twoBytes}) {
            // The comparison is wrapped in a plain truth value so that a failure prints the
            // message and not two whole programs.
            EXPECT_TRUE(bound->compare(0, from, original, 0, from) == 0) << build << ": before the block";
            EXPECT_TRUE(bound->compare(to, std::string::npos, original, to) == 0) << build << ": after the block";
        }
        EXPECT_EQ(oneBytes.substr(from, 16), "FOLIO-MANUSCRIPT");
        // The bytes go through an unsigned type first. A plain char of 0x80 or more may be
        // negative, and widening it would set all the upper bits before the two halves are joined.
        EXPECT_EQ(static_cast<std::uint8_t>(oneBytes[from + 16]) | static_cast<std::uint8_t>(oneBytes[from + 17]) << 8,
                  static_cast<int>(a.size() + 1));
        EXPECT_EQ(oneBytes.substr(from + 18, viewer::manuscriptCapacity),
                  a + std::string(viewer::manuscriptCapacity - a.size(), ' '));
        // The filling is checked as well: behind the text there must be blanks up to the end of
        // the block, so nothing of the manuscript that was there before remains.
        EXPECT_EQ(twoBytes.substr(from + 18, viewer::manuscriptCapacity),
                  b + std::string(viewer::manuscriptCapacity - b.size(), ' '));
        // The third file was bound from the second, with A put over B. Equality with the first
        // file means that the result depends on the build and the manuscript only, not on what had
        // been bound before.
        EXPECT_TRUE(dir.read(three) == oneBytes) << build << ": binding again gives the same program";
    }
    EXPECT_EQ(firstPageOf(dir.file("two-0")), firstPageOnScriptHost(b));
}

TEST(Binder, AFailedRunIsOneLineAndLeavesTheOutputAlone) {
    fixtures::ScratchDir dir("bind");
    dir.write("bad.folio", "%file Bad\n{->nowhere} x\n");
    // This source has three errors found by different checks, and the expected text repeats the
    // full path in front of each one, as the binder names the file the way it was given.
    dir.write("worse.folio", "%file Worse\n{->nowhere} x\n{q}\n\u20ac\n");
    const std::string worse = dir.file("worse.folio") + ":2:4: unknown name \"nowhere\"\n" + dir.file("worse.folio") +
                              ":3:1: unknown tag {q}\n" + dir.file("worse.folio") +
                              ":4:1: \"\u20ac\" (U+20AC) has no code page 437 byte\n";
    dir.write("good.folio", sourceB);
    dir.write("not-a-reader", "just some bytes");
    // Several runs below are told to write here. The content must survive each of them, so the
    // output may be replaced only after everything has succeeded.
    dir.write("existing", "keep me");
    dir.write("open.raw", "pNo line end");
    const std::string reader = " --reader " + shellQuote(FOLIO_FIRSTPAGE);
    const std::string bad = shellQuote(dir.file("bad.folio"));
    struct Case {
        std::string arguments, output, error;
    };
    // The cases cover a bad source with a new and with an existing output, a file that is no
    // reader, and --check, which is given no output. The raw text has 12 bytes and no byte 13, so
    // its error points at the last byte, 1:12.
    const Case cases[] = {
        {reader + " " + bad + " -o " + shellQuote(dir.file("new")), "new", dir.file("bad.folio") +
                                                                           ":2:4: unknown name \"nowhere\"\n"},
        {reader + " " + bad + " -o " + shellQuote(dir.file("existing")), "existing",
         dir.file("bad.folio") + ":2:4: unknown name \"nowhere\"\n"},
        {"--reader " + shellQuote(dir.file("not-a-reader")) + " " + shellQuote(dir.file("good.folio")) + " -o " +
             shellQuote(dir.file("existing")),
         "existing", dir.file("not-a-reader") + ": no manuscript block: this is not a built reader\n"},
        {"--check " + bad, "", dir.file("bad.folio") + ":2:4: unknown name \"nowhere\"\n"},
        // Every error of a source, in one run, with -o and with --check alike.
        {reader + " " + shellQuote(dir.file("worse.folio")) + " -o " + shellQuote(dir.file("existing")), "existing",
         worse},
        {"--check " + shellQuote(dir.file("worse.folio")), "", worse},
        {"--raw --check " + shellQuote(dir.file("open.raw")), "",
         dir.file("open.raw") + ":1:12: the header line has no line end\n"},
    };
    for (const Case& c : cases) {
        BindRun r = runBind(dir, c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments;
        EXPECT_EQ(r.errors, c.error) << c.arguments;
    }
    EXPECT_FALSE(dir.exists("new"));
    EXPECT_EQ(dir.read("existing"), "keep me");
    // Exactly the six files written above may be in the directory: three sources, the raw text,
    // the file that is no reader and the existing output. Adding a file to this test means
    // changing the count.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 6u) << "no temporary file is left behind";

    // The success case comes after the count. It shows that --check returns 0 for a good source,
    // so the 1 in the runs above does come from their errors.
    BindRun ok = runBind(dir, "--check " + shellQuote(dir.file("good.folio")));
    EXPECT_EQ(ok.exitCode, 0) << ok.errors;
}

#ifdef FOLIO_READER
TEST(Binder, TheDefaultReaderIsTheFolioBesideTheBinder) {
    // The path is set when the tests are built, but the program itself may not be there when they
    // run; the test is then skipped and not failed.
    if (!std::filesystem::exists(FOLIO_READER)) GTEST_SKIP() << "the reader is not built";
    fixtures::ScratchDir dir("bind");
    dir.write("b.folio", sourceB);
    // No --reader is given, so the binder has to find one by itself. The extraction below proves
    // that what it used was a built reader and that it now holds this text.
    BindRun r = runBind(dir, shellQuote(dir.file("b.folio")) + " -o " + shellQuote(dir.file("reader")));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    r = runBind(dir, "--extract " + shellQuote(dir.file("reader")) + " -o " + shellQuote(dir.file("b.bytes")));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(dir.read("b.bytes"), compiled(sourceB));
}
#endif

#endif  // FOLIO_BIND

// ---------------------------------------------------------------------------
// The built-in guide.

#ifdef FOLIO_GUIDE_SOURCE

// The build puts the guide into the reader through the compiler, unchanged.
TEST(Guide, TheBuiltInManuscriptIsTheCompiledGuide) {
    std::ifstream in(FOLIO_GUIDE_SOURCE, std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tools::CompileResult guide = tools::compileManuscript(source, "guide.folio");
    ASSERT_TRUE(guide.ok) << joined(guide.errors);
    // The manuscript is one object shared by the whole test program, so the built-in text is put
    // back before it is read here.
    host::restoreBuiltInManuscript();
    // The stored length is one more than the text. This check has to stop the test on a mismatch,
    // since the next one reads that many bytes of the stored text.
    ASSERT_EQ(viewer::manuscript.manuscriptLength, guide.text.size() + 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(viewer::manuscript.manuscriptText), guide.text.size()),
              guide.text);
    EXPECT_EQ(guide.text[0], 'f') << "printing and saving are both offered";
}

// The line a contents entry or menu pick names, read from its marker.
int markerTarget(const viewer::ViewerState& s, std::uint16_t marker) {
    // Positions in the text count from 1, so position p is text[p - 1] and the digits start one
    // position behind the marker. For byte 15 followed by "42 " the number grows from 4 to 42 and
    // the blank ends it. Without a digit the result is 0, which is no line.
    int n = 0;
    for (std::uint16_t p = marker + 1; s.text[p - 1] >= '0' && s.text[p - 1] <= '9'; ++p) n = n * 10 + (s.text[p - 1] - '0');
    return n;
}

// The on and off codes the compiler writes for its three styles: 3 and 4 for underline, 6 and 5
// for emphasis, 16 and 17 for italic.
bool isStyle(std::uint8_t b) { return b == 3 || b == 4 || b == 5 || b == 6 || b == 16 || b == 17; }

// The visible start of a line: style codes dropped.
std::string lineText(const viewer::ViewerState& s, int line) {
    // Reads from the start of the line up to its byte 13, so the line must have one. Marker bytes
    // and their digits are not dropped, and the caller therefore compares only the first
    // characters.
    std::string out;
    for (std::uint16_t p = s.lineStart[line]; s.text[p - 1] != 13; ++p) {
        if (!isStyle(s.text[p - 1])) out += static_cast<char>(s.text[p - 1]);
    }
    return out;
}

// The nine menu picks are the contents entries 1..9 in order, all on the
// first page of the smallest screen, and each leads to the heading of the
// section with that number.
TEST(Guide, TheContentsEntriesAreTheMenuPicks) {
    host::ScriptConfig cfg;
    cfg.useBuiltInManuscript = true;
    host::ScriptHost h(cfg);
    // With no batches of keys the host still leaves a snapshot, the one of the opening page, which
    // is all that is needed here.
    h.run(std::vector<std::vector<host::Key>>{});
    // This refers to a state reached through the host's snapshots, so the host has to stay alive
    // while it is used.
    const viewer::ViewerState& s = *h.snapshots().back().state;
    ASSERT_EQ(viewer::pickCount, 9);
    // The guide's length is kept within a range, so a change that makes it much shorter or longer
    // fails here and has to be made on purpose.
    EXPECT_GE(s.lastLine, 250);
    EXPECT_LE(s.lastLine, 400);
    for (int n = 1; n <= 9; ++n) {
        std::uint16_t marker = s.picks[n];
        // Walks back from the marker over style codes to the character shown before it. In
        // "1{u}{->42}" the bytes are the digit 1, code 3 and the marker, so the walk skips the 3
        // and stops on the 1.
        std::uint16_t p = marker - 1;
        while (isStyle(s.text[p - 1])) --p;
        EXPECT_EQ(s.text[p - 1], '0' + n) << "pick " << n << " stands behind its own digit";
        // Finds the last line that starts at or before the marker, which is the line that holds
        // it. The bound on line keeps the look ahead at line + 1 within the guide's lines.
        int line = 1;
        while (line < s.lastLine && s.lineStart[line + 1] <= marker) ++line;
        EXPECT_LE(line, 22) << "pick " << n << " is on the first page of a 25-row screen";
        int target = markerTarget(s, marker);
        // Both bounds are checked before the target is used as an index into the line starts.
        ASSERT_GE(target, 1);
        ASSERT_LE(target, s.lastLine);
        // A section heading starts with its number and two blanks, so the guide's headings have to
        // keep that form.
        EXPECT_EQ(lineText(s, target).substr(0, 3), std::to_string(n) + "  ") << "pick " << n;
    }
}

// On the guide itself: each digit on the contents page and each Alt+digit
// shows its section's heading at the top, and Alt+0 the contents page.
TEST(Guide, EveryEntryAndMenuPickLeadsToItsSection) {
    constexpr int viewRows = 23;
    host::ScriptConfig cfg;
    cfg.useBuiltInManuscript = true;
    std::vector<std::vector<host::Key>> batches;
    // Each section takes four batches: its digit, Alt+0, End with Alt+digit, Alt+0. Alt+0 brings
    // the contents page back, on which the plain digits are pressed. End first moves away from it,
    // so that Alt+digit is tried from another part of the guide.
    for (int n = 1; n <= 9; ++n) {
        batches.push_back({host::keys::ch(static_cast<char>('0' + n))});
        batches.push_back({host::keys::alt(0)});
        batches.push_back({host::keys::end, host::keys::alt(n)});
        batches.push_back({host::keys::alt(0)});
    }
    host::ScriptHost h(cfg);
    h.run(batches);
    const auto& shots = h.snapshots();  // shots[k + 1]: after batch k
    // There is one snapshot before any key and one after each batch. The indexes below rely on
    // that count.
    ASSERT_EQ(shots.size(), batches.size() + 1);
    const viewer::ViewerState& first = *shots[0].state;
    auto topLine = [&](std::size_t batch) { return shots[batch + 1].state->lineNo - viewRows + 1; };
    for (int n = 1; n <= 9; ++n) {
        // The first of the four batches for this section, counted from 0. For section 2 it is
        // batch 4, whose result is snapshot 5.
        std::size_t k = static_cast<std::size_t>(4 * (n - 1));
        // The expected line is read from the marker in the opening state, so the test needs no
        // fixed line numbers and follows the guide when its sections move.
        int target = markerTarget(first, first.picks[n]);
        std::string heading = std::to_string(n) + "  ";
        EXPECT_EQ(topLine(k), target) << "digit " << n;
        EXPECT_EQ(shots[k + 1].row(2).substr(0, 3), heading) << "digit " << n;
        EXPECT_EQ(topLine(k + 1), 1) << "Alt+0 after digit " << n;
        EXPECT_EQ(topLine(k + 2), target) << "Alt+" << n;
        EXPECT_EQ(shots[k + 3].row(2).substr(0, 3), heading) << "Alt+" << n;
        EXPECT_EQ(topLine(k + 3), 1) << "Alt+0 after Alt+" << n;
        // This depends on the layout of the contents page: the first entry has to show in this row
        // and be called "1  Welcome". Moving or renaming it means changing this line too.
        EXPECT_NE(shots[k + 4].row(9).find("1  Welcome"), std::string::npos) << "the contents page is in view";
    }
}

#endif  // FOLIO_GUIDE_SOURCE

}  // namespace
