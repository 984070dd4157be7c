// The web page as the binder sees it: the manuscript's title in the page,
// the module deflated and found by its structure, and a page bound,
// extracted and bound again giving back the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>
#include <iterator>
#include <string>

#include "bind_run.hpp"
#include "fixtures.hpp"
#include "tools/block/wasm.hpp"
#include "tools/compiler/compiler.hpp"
#include "tools/page/page.hpp"
#include "tools/page/sha256.hpp"
#include "tools/shared/deflate.hpp"
#include "viewer/manuscript.hpp"

namespace {

// The title comes from the first line only when that line opens with a header letter such as p, f
// or #. What follows is trimmed of tabs and spaces, turned from code page 437 into UTF-8 (0x82
// gives é, 0xE9 gives Θ, 0xCD gives ═) and escaped for HTML. A line with no header letter, or with
// nothing after it, falls back to "Folio", while a missing carriage return does no harm.
TEST(PageTitle, IsTheHeaderTitleAsGlyphsEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"pDemo\rOne\r", "Demo"},
        {"#\tFish & <Chips> \"x\" 'y'\rbody\r", "Fish &amp; &lt;Chips&gt; &quot;x&quot; &#39;y&#39;"},
        {"f  caf\x82 \xe9 \xcd\xcd  \r", "caf\u00e9 \u0398 \u2550\u2550"},
        {"p\r", "Folio"},
        {"No header line\r", "Folio"},
        {"pNo line end at all", "No line end at all"},
    };
    for (const auto& [text, title] : cases) EXPECT_EQ(tools::pageTitle(text), title) << text;
}

TEST(PageBase64, RoundTripsAndRefusesWhatIsNot) {
    std::string all;
    // All 256 byte values are in the string, so bytes above 0x7F, negative where char is signed,
    // go through the coder too.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // The lengths 0 to 4 cover each remainder of division by three, and so each amount of padding.
    // 255 ends on a whole group and 256 leaves one byte over.
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
        std::string back;
        ASSERT_TRUE(tools::base64Decode(tools::base64Encode(all.substr(0, n)), back)) << n;
        EXPECT_EQ(back, all.substr(0, n)) << n;
    }
    std::string out;
    // A line end inside the text is skipped: TWFu gives Man, and TWE= gives Ma.
    EXPECT_TRUE(tools::base64Decode("TWFu\nTWE=", out));
    EXPECT_EQ(out, "ManMa");
    // In order: a length that is no multiple of four, padding before a digit, three padding signs,
    // a character outside the alphabet, and more text after the padding.
    for (const char* bad : {"TWFuT", "TW=u", "T===", "TWFu<", "TWE=TWE="}) EXPECT_FALSE(tools::base64Decode(bad, out)) << bad;
}

TEST(PageDeflate, RoundTripsAndRefusesWhatIsNotOneWholeStream) {
    std::string mixed;
    // The product stays below 2^31 (99999 * 7919 is 791892081), so it does not overflow a 32-bit
    // int. The shift varies from 0 to 4 and the cast keeps the low byte, which gives bytes less
    // regular than the run of one letter.
    for (int n = 0; n < 100000; ++n) mixed += static_cast<char>((n * 7919) >> (n % 5));
    for (const std::string& bytes : {std::string(), std::string("x"), std::string(300000, 'a'), mixed}) {
        // The output string starts out filled, so a call that appended to it instead of replacing
        // it would fail, even for the empty input.
        std::string packed = tools::deflated(bytes), back = "left over";
        ASSERT_FALSE(packed.empty());
        // The limit given is exactly the inflated size, so the limit itself is still allowed; for
        // the empty string it is 0.
        ASSERT_TRUE(tools::inflated(packed, bytes.size(), back)) << bytes.size();
        EXPECT_EQ(back, bytes);
    }
    const std::string packed = tools::deflated(mixed);
    std::string flipped = packed;
    // Exclusive or with 0x10 turns one bit over, so the byte is sure to differ whatever it was.
    flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x10);
    // A stream counts only when it is complete and nothing follows it. The last four bytes are
    // zlib's checksum of the inflated data, so cutting them off leaves all the compressed data in
    // place and must still be refused.
    const std::pair<const char*, std::string> refused[] = {
        {"cut short", packed.substr(0, packed.size() - 1)},
        {"its checksum cut off", packed.substr(0, packed.size() - 4)},
        {"a byte changed", flipped},
        {"bytes after the stream", packed + "x"},
        {"two streams", packed + packed},
        {"not deflated at all", mixed.substr(0, 1000)},
        {"nothing", ""},
    };
    for (const auto& [what, bytes] : refused) {
        std::string out;
        EXPECT_FALSE(tools::inflated(bytes, mixed.size(), out)) << what;
        // A refusal leaves the output empty, even where much of the data had inflated before the
        // fault was met.
        EXPECT_TRUE(out.empty()) << what;
    }
    // One byte more than the limit is refused, however well it inflates.
    std::string out;
    EXPECT_FALSE(tools::inflated(packed, mixed.size() - 1, out));
    // A mebibyte of zeros packs into very little, so the size of the input says nothing about the
    // output; the limit of 65536 has to be applied to what comes out.
    EXPECT_FALSE(tools::inflated(tools::deflated(std::string(1 << 20, '\0')), 1 << 16, out));
}

// A source as Debian installs its documents: what gzip -9n made of
// "# Notes\n\nWords.\n", read whole and checked by its CRC and length.
TEST(PageDeflate, GzipIsReadWholeAndChecked) {
    // The length 36 is given because the bytes contain zeros, at which a plain literal would end.
    // The last eight bytes are the trailer: the CRC at 28 to 31, then the length at 32 to 35,
    // lowest byte first, here 0x10 for the 16 bytes of text.
    const std::string zipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x53\x56\xf0\xcb\x2f\x49"
                             "\x2d\xe6\xe2\x0a\xcf\x2f\x4a\x29\xd6\xe3\x02\x00\x14\xb0\x94\x73"
                             "\x10\x00\x00\x00",
                             36);
    std::string out;
    ASSERT_TRUE(tools::looksGzipped(zipped));
    ASSERT_TRUE(tools::gunzipped(zipped, 1000, out));
    EXPECT_EQ(out, "# Notes\n\nWords.\n");
    std::string badCrc = zipped, badLength = zipped;
    // Each copy spoils one field of the trailer and leaves the compressed data intact: index 28 is
    // the first byte of the CRC, and index 32 turns the length from 16 into 17. Both fields
    // therefore have to be compared for these to be refused.
    badCrc[28] = static_cast<char>(badCrc[28] ^ 1);
    badLength[32] = static_cast<char>(badLength[32] + 1);
    const std::pair<const char*, std::string> refused[] = {
        {"cut short", zipped.substr(0, 30)},
        {"its CRC wrong", badCrc},
        {"its length wrong", badLength},
        {"bytes after it", zipped + "x"},
        {"zlib's format, not gzip's", tools::deflated("# Notes\n")},
    };
    for (const auto& [what, bytes] : refused) EXPECT_FALSE(tools::gunzipped(bytes, 1000, out)) << what;
    // The text is 16 bytes long, so a limit of 15 is the largest that must fail.
    EXPECT_FALSE(tools::gunzipped(zipped, 15, out)) << "one byte over the limit";
    // Both bytes of the gzip mark are needed, in their order; one alone, none, or the two swapped
    // do not count.
    for (const char* plain : {"# Notes", "\x1f", "", "\x8b\x1f"}) EXPECT_FALSE(tools::looksGzipped(plain)) << plain;
}

TEST(PageHash, Sha256OfKnownTexts) {
    auto hex = [](std::string_view text) {
        std::string out;
        for (std::uint8_t b : tools::sha256(text)) {
            // Two hex digits and the terminating zero. The bytes are unsigned, so 0xe3 prints as
            // e3 and is not widened to a negative number.
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            out += two;
        }
        return out;
    };
    EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The two short texts fit in one 64-byte block with their padding. A thousand letters fill
    // fifteen blocks and leave 40 bytes, which with the padding make a sixteenth, so the state
    // carried from block to block is tested as well.
    EXPECT_EQ(hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

// Writes an unsigned LEB128 number, as WebAssembly uses for sizes and counts: seven bits to a
// byte, lowest first, the high bit set while more follow. 300 becomes 0xAC 0x02. The loop tests at
// its end so that 0 still gives one byte.
std::string leb(std::size_t v) {
    std::string out;
    do {
        auto b = static_cast<char>(v & 0x7F);
        v >>= 7;
        out += static_cast<char>(b | (v ? 0x80 : 0));
    } while (v);
    return out;
}

// A section: its id, its size, its bytes.
std::string section(int id, const std::string& body) { return std::string(1, static_cast<char>(id)) + leb(body.size()) + body; }

// The length is given because the literal begins with a zero byte; the last four bytes are the
// version, 1, lowest byte first.
const std::string wasmMagic("\0asm\1\0\0\0", 8);
// Section 5 holds the memories: a count of one, a flag of 0 for no maximum, and a minimum of one
// page.
const std::string oneMemory = section(5, std::string("\x01\x00\x01", 3));

// The data section of these segments, each active at offset 0.
std::string dataSection(const std::vector<std::string>& segments) {
    std::string body = leb(segments.size());
    // The four bytes before the size are the flag 0 (active, in memory 0) and the offset
    // expression: i32.const 0 and end. Segments may overlap here, as the modules are only read and
    // not run.
    for (const std::string& s : segments) body += std::string("\0\x41\0\x0b", 4) + leb(s.size()) + s;
    return section(11, body);
}

// A module of version 1 with a memory and one data section of these segments.
std::string moduleWith(const std::vector<std::string>& segments) {
    // The order matters: sections have to come with rising ids, 5 before 11, and an active segment
    // needs a memory declared.
    return wasmMagic + oneMemory + dataSection(segments);
}

// Lays out a manuscript block: 16 signature bytes, a two-byte length with the low byte first, the
// text, then spaces up to the capacity. The length counts one more than the text, so the ten bytes
// of "pOne\rText\r" are stored as 11, 0x0B 0x00. The text must not be longer than the capacity, or
// the unsigned subtraction wraps. Blocks come out the same size whatever the text.
std::string block(std::string_view text) {
    std::string b(viewer::manuscriptSignature, 16);
    b += static_cast<char>((text.size() + 1) & 0xFF);
    b += static_cast<char>((text.size() + 1) >> 8);
    b += text;
    b += std::string(viewer::manuscriptCapacity - text.size(), ' ');
    return b;
}

TEST(PageModule, TheBlockIsTheOneDataSegmentThatIsABlock) {
    // The block stands between two decoys, so neither the first nor the last segment will do, and
    // the third shows that the words FOLIO-MANUSCRIPT at the start do not make a block by
    // themselves.
    std::string one = moduleWith({"other data", block("pOne\rText\r"), "FOLIO-MANUSCRIPT quoted"});
    tools::BlockSearch found = tools::findManuscriptBlock(one);
    ASSERT_TRUE(found.ok) << found.error;
    // The offset found is counted from the start of the module, so it can be handed on with the
    // whole module.
    EXPECT_EQ(tools::extractManuscript(one, found.offset, "m").text, "pOne\rText\r");

    struct Case {
        const char* what;
        std::string module;
    };
    // Finding none and finding two are both failures, since there would be no telling which to
    // bind. The last two modules are cut so that the sizes they declare reach past their end; the
    // cut at 20 leaves seven bytes of the data section.
    const Case refused[] = {
        {"no block", moduleWith({"FOLIO-MANUSCRIPT but short"})},
        {"two blocks", moduleWith({block("a\r"), block("b\r")})},
        {"a block cut short", one.substr(0, one.size() - 100)},
        {"a segment longer than its section", moduleWith({block("a\r")}).substr(0, 20)},
    };
    for (const Case& c : refused) {
        tools::BlockSearch b = tools::findManuscriptBlock(c.module);
        EXPECT_FALSE(b.ok) << c.what;
        EXPECT_FALSE(b.error.empty()) << c.what;
    }
}

// A module that does not validate is refused, whatever its data holds: a
// small module of one function, () -> (), with a memory and a block, made
// faulty one way at a time.
TEST(PageModule, AModuleThatDoesNotValidateIsRefused) {
    // One type: 0x60 marks a function, followed by no parameters and no results. The function
    // section then declares one function of type 0.
    const std::string types = section(1, std::string("\x01\x60\x00\x00", 4));
    const std::string oneFunction = section(3, std::string("\x01\x00", 2));
    const std::string data = dataSection({block("pOne\r")});
    auto code = [](const std::vector<std::string>& bodies) {
        std::string body = leb(bodies.size());
        // The body's size counts the zero byte for its locals as well as the instructions: the
        // four bytes of the good body are written as 5, 0 and then the four.
        for (const std::string& b : bodies) body += leb(b.size() + 1) + std::string(1, '\0') + b;  // no locals
        return section(10, body);
    };
    auto withBody = [&](const std::string& instructions) {
        // The parts stand in the order of their ids, 1, 3, 5, 10 and 11, so a case built this way
        // has no fault besides its instructions.
        return wasmMagic + types + oneFunction + oneMemory + code({instructions}) + data;
    };
    const std::string good = withBody("\x41\x07\x1a\x0b");  // i32.const 7, drop, end
    // The sound module has to pass first; otherwise the refusals below could come from the frame
    // rather than from the fault put in.
    ASSERT_TRUE(tools::findManuscriptBlock(good).ok) << tools::findManuscriptBlock(good).error;
    // Flag 1 makes the segment passive: it names no memory and no offset. The case without memory
    // uses it so that the load is what is wrong, and not the data segment.
    const std::string passive = section(11, "\x01\x01" + leb(block("pOne\r").size()) + block("pOne\r"));
    // Some faults turn on one number. In the unclosed block the single end closes the block and
    // not the function. Branch 1 is too deep where only the function's own label, 0, exists.
    // Alignment exponent 3 means 8 bytes on a load of 4. The overlong constant takes six bytes
    // where an i32 may take five. 0x83 promises another byte and the module ends.
    struct Case {
        const char* what;
        // The module is given a length where its bytes hold zeros. The fault is the whole message
        // between the fixed opening and the byte position, so a module refused for another reason
        // fails the test.
        std::string module, fault;
    } cases[] = {
        {"an instruction it does not know", withBody("\xff\x0b"), "an instruction it does not know"},
        {"a prefixed one it does not know", withBody(std::string("\xfc\x1f\x0b", 3)), "an instruction it does not know"},
        {"a block never closed", withBody("\x02\x40\x0b"), "a function whose code runs past its size"},
        {"bytes after the body's end", withBody("\x0b\x01"), "a function with bytes after its end"},
        {"an else outside an if", withBody("\x05\x0b"), "an else outside an if"},
        {"a branch out of every block", withBody("\x0c\x01\x0b"), "an index past what the module declares"},
        {"a local that is not there", withBody(std::string("\x20\x00\x0b", 3)), "an index past what the module declares"},
        {"a call of no function", withBody("\x10\x05\x0b"), "an index past what the module declares"},
        {"a global that is not there", withBody(std::string("\x23\x00\x0b", 3)), "an index past what the module declares"},
        {"an access aligned past its width", withBody(std::string("\x41\x00\x28\x03\x00\x1a\x0b", 7)),
         "an access aligned past its width"},
        {"a load without memory",
         wasmMagic + types + oneFunction + code({std::string("\x41\x00\x28\x02\x00\x1a\x0b", 7)}) + passive,
         "a memory instruction in a module without memory"},
        {"a number longer than its width", withBody(std::string("\x41\x80\x80\x80\x80\x80\x00\x1a\x0b", 9)),
         "a number longer than its width"},
        {"a code section with a body too few", wasmMagic + types + section(3, std::string("\x02\x00\x00", 3)) +
                                                   oneMemory + code({std::string("\x0b")}) + data,
         "a code section not of one body for each function"},
        {"functions without code", wasmMagic + types + oneFunction + oneMemory + data, "functions without code"},
        {"a function of no type", wasmMagic + types + section(3, "\x01\x05") + oneMemory + code({"\x0b"}) + data,
         "an index past what the module declares"},
        {"a type that is no function's", wasmMagic + section(1, std::string("\x01\x61\x00\x00", 4)) + oneMemory + data,
         "a type that is no function's"},
        {"sections out of order", wasmMagic + oneMemory + types + data, "a section out of its order, or given twice"},
        {"a section given twice", wasmMagic + oneMemory + oneMemory + data, "a section out of its order, or given twice"},
        {"a section of no kind", wasmMagic + section(14, "x") + oneMemory + data, "a section of no kind"},
        {"a section past the end", wasmMagic + oneMemory + "\x0b" + leb(1 << 20) + data.substr(1),
         "a section that runs past the end of the module"},
        {"bytes after a section's contents", wasmMagic + section(5, std::string("\x01\x00\x01\x00", 4)) + data,
         "a section with bytes after its contents"},
        {"a data segment without memory", wasmMagic + data, "an index past what the module declares"},
        {"a data count that is wrong", wasmMagic + oneMemory + section(12, "\x02") + data,
         "a data count that is not the number of data segments"},
        {"two memories", wasmMagic + section(5, std::string("\x02\x00\x01\x00\x01", 5)) + data, "more than one memory"},
        {"limits that are no range", wasmMagic + section(5, std::string("\x01\x01\x02\x01", 4)) + data,
         "limits that are not a range"},
        {"an import name that is not UTF-8", wasmMagic + section(2, std::string("\x01\x01\xff\x01m\x02\x00\x01", 8)) + data,
         "a name that is not UTF-8"},
        {"two exports of one name",
         wasmMagic + oneMemory + section(7, std::string("\x02\x01m\x02\x00\x01m\x02\x00", 9)) + data,
         "an export of no kind, or two of one name"},
        {"cut inside a number", wasmMagic + "\x05\x83", "it is cut short"},
    };
    for (const Case& c : cases) {
        tools::BlockSearch b = tools::findManuscriptBlock(c.module);
        EXPECT_FALSE(b.ok) << c.what;
        // The position at the end is cut off before comparing, so the cases do not depend on where
        // the fault is noticed. If there is none, find gives npos and the whole message is
        // compared.
        EXPECT_EQ(b.error.substr(0, b.error.find(" (byte ")), "the WebAssembly module does not validate: " + c.fault)
            << c.what;
    }
}

// A page around a module element with this text.
std::string pageWith(const std::string& moduleText, const std::string& title = "x") {
    // Tests compare whole pages with this text, so whatever surrounds the title and the module has
    // to be the same bytes after binding.
    return "<!DOCTYPE html>\n<title>" + title + "</title>\n<script id=\"folio-module\" type=\"application/octet-stream\">" +
           moduleText + "</script>\n<script>code</script>\n";
}

// A page carries its module deflated and is written back so; a page made
// before the module was deflated carries it as it is, and keeps it so.
TEST(PageModule, ComesOutAsItWentIn) {
    const std::string module = moduleWith({"other data", block("pOne\rText\r")});
    // Only the block's text differs from the first module. Its new header line also has to reach
    // the page's title.
    const std::string rebound = moduleWith({"other data", block("pTwo\rMore\r")});
    for (bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "deflated" : "as it is");
        // Base64 is the outer layer in both forms; deflating, where used, is done before it.
        std::string page = pageWith(tools::base64Encode(deflate ? tools::deflated(module) : module));
        tools::Carried c = tools::carriedProgram(page);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_TRUE(c.page);
        EXPECT_EQ(c.deflated, deflate);
        EXPECT_EQ(c.program, module);
        std::string bound = tools::withProgram(page, c, rebound);
        // Comparing the whole page checks three things at once: the new module, its form kept as
        // it was found, and the title changed from x to Two with nothing else touched.
        EXPECT_EQ(bound, pageWith(tools::base64Encode(deflate ? tools::deflated(rebound) : rebound), "Two"));
        tools::Carried again = tools::carriedProgram(bound);
        EXPECT_EQ(again.program, rebound);
        EXPECT_EQ(again.deflated, deflate);
    }
    // The three fail at different steps: the stream does not inflate, it inflates to something
    // that is no module, or the bytes are neither form. All end in the same message.
    const std::pair<const char*, std::string> damaged[] = {
        {"deflated bytes cut short", tools::deflated(module).substr(0, 40)},
        {"deflated bytes that are no module", tools::deflated("not a module")},
        {"neither a module nor deflated", "something else"},
    };
    for (const auto& [what, bytes] : damaged) {
        tools::Carried c = tools::carriedProgram(pageWith(tools::base64Encode(bytes)));
        EXPECT_FALSE(c.ok) << what;
        EXPECT_NE(c.error.find("does not inflate to a WebAssembly module"), std::string::npos) << what << ": " << c.error;
    }
}

#if defined(FOLIO_PAGE) && defined(FOLIO_READER)
std::string readAll(const std::string& path) {
    // Binary mode keeps line ends as they are, which the comparisons byte for byte need. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PageBinding, BindExtractAndBindAgainGiveBackTheBytes) {
    fixtures::ScratchDir dir("page-bind");
    std::string page = fixtures::shellQuote(FOLIO_PAGE);
    // The title holds an ampersand and angle brackets, so escaping is tested on the way into the
    // page, while the extracted text must come back unescaped.
    std::string text = "f\tA page & its <title>\r" + fixtures::numberedLines(80, "");
    dir.write("text.bin", text);
    // Each run must succeed before the next, as each reads the file the one before it wrote.
    ASSERT_EQ(fixtures::runBind(dir, "--html --raw --reader " + page + " " + dir.file("text.bin") + " -o " + dir.file("a.html")).exitCode, 0);
    ASSERT_EQ(fixtures::runBind(dir, "--extract " + dir.file("a.html") + " -o " + dir.file("a.bin")).exitCode, 0);
    EXPECT_EQ(dir.read("a.bin"), text);
    // This time the page bound onto is the one already bound, so equal bytes show that the old
    // title and text are replaced without leaving a trace.
    ASSERT_EQ(fixtures::runBind(dir, "--html --raw --reader " + dir.file("a.html") + " " + dir.file("a.bin") + " -o " + dir.file("b.html")).exitCode, 0);
    EXPECT_EQ(dir.read("b.html"), dir.read("a.html"));
    std::string bound = dir.read("a.html");
    EXPECT_NE(bound.find("<title>A page &amp; its &lt;title&gt;</title>"), std::string::npos);

    // Only the title and the module changed: the page's script and its
    // policy are the built page's, byte for byte.
    std::string built = readAll(FOLIO_PAGE);
    // Searching from the end finds the page's code; the module's element has attributes in its tag
    // and so does not match "<script>".
    auto scriptOf = [](const std::string& p) { return p.substr(p.rfind("<script>")); };
    EXPECT_EQ(scriptOf(bound), scriptOf(built));
    EXPECT_EQ(bound.substr(0, bound.find("<title>")), built.substr(0, built.find("<title>")));

    // The built page carries the built-in guide, the same bytes as the reader.
    ASSERT_EQ(fixtures::runBind(dir, "--extract " + page + " -o " + dir.file("guide.bin")).exitCode, 0);
    // The stored length is one more than the text, as in block() above, hence the 1 taken off.
    EXPECT_EQ(dir.read("guide.bin"), std::string(reinterpret_cast<const char*>(viewer::manuscript.manuscriptText),
                                                 viewer::manuscript.manuscriptLength - 1u));
}

TEST(PageBinding, ARunThatCannotBindSaysSoInOneLine) {
    fixtures::ScratchDir dir("page-refused");
    dir.write("text.folio", "%print Fine\nbody\n");
    // Percent signs are not base64 digits, so this page has a module element whose text cannot be
    // decoded.
    dir.write("nopage.html", "<!DOCTYPE html><script id=\"folio-module\" type=\"application/octet-stream\">%%%</script>");
    struct Case {
        const char* what;
        std::string arguments;
        const char* error;
    };
    // The option and the kind of file have to agree both ways: --html with a reader is refused,
    // and so is a page without --html.
    const Case cases[] = {
        {"a reader is no page", "--html --reader " + fixtures::shellQuote(FOLIO_READER) + " " + dir.file("text.folio") + " -o " + dir.file("x.html"), "--html binds a page"},
        {"a page needs --html", "--reader " + fixtures::shellQuote(FOLIO_PAGE) + " " + dir.file("text.folio") + " -o " + dir.file("x"), "bind it with --html"},
        {"a module that is not base64", "--extract " + dir.file("nopage.html") + " -o " + dir.file("x.bin"), "not base64"},
    };
    for (const Case& c : cases) {
        fixtures::BindRun r = fixtures::runBind(dir, c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_NE(r.errors.find(c.error), std::string::npos) << c.what << ": " << r.errors;
        // The two cases that bind would write x.html and x; a refused run must leave neither
        // behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("x.html")) || std::filesystem::exists(dir.file("x"))) << c.what;
    }
}

// Where the section of this id starts in a module (its id byte), and where
// its contents start; npos when it has none.
std::pair<std::size_t, std::size_t> sectionOf(const std::string& module, int id) {
    // The walk starts after the eight bytes of mark and version. It steps from one section to the
    // next by id and size, and trusts both, so it is meant for a whole module and not for a
    // damaged one.
    for (std::size_t at = 8; at < module.size();) {
        std::size_t p = at + 1, size = 0;
        for (int shift = 0;; shift += 7) {
            auto b = static_cast<std::uint8_t>(module[p++]);
            // Puts the size together seven bits at a time, undoing leb(): 0xAC 0x02 gives 0x2C
            // plus 2 << 7, which is 300. Afterwards p stands on the first byte of the contents.
            size |= static_cast<std::size_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
        }
        if (module[at] == id) return {at, p};
        at = p + size;
    }
    return {std::string::npos, std::string::npos};
}

// The built page with its module damaged where the old walk through the
// sections saw nothing wrong: binding onto it, or extracting from it, is
// one line, and nothing is written.
TEST(PageBinding, APageWhoseModuleDoesNotValidateIsRefused) {
    fixtures::ScratchDir dir("page-invalid");
    dir.write("text.folio", "%print Fine\nbody\n");
    const std::string page = readAll(FOLIO_PAGE);
    const tools::Carried carried = tools::carriedProgram(page);
    ASSERT_TRUE(carried.ok) << carried.error;
    const std::string& module = carried.program;
    auto [code, codeBody] = sectionOf(module, 10);
    auto [type, typeBody] = sectionOf(module, 1);
    ASSERT_NE(code, std::string::npos);
    // Two cases below rest on this. Taking one from the byte lowers the count by one only if the
    // count is that single byte, and the first body's size is looked for right after it.
    ASSERT_LT(static_cast<std::uint8_t>(module[codeBody]), 0x80) << "a count of one byte";
    // Works on a copy, so the cases do not add up and each module has one byte changed. The length
    // stays the same, which keeps the section sizes right.
    auto changed = [&module](std::size_t at, char to) {
        std::string m = module;
        m[at] = to;
        return m;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"a body fewer than the functions", changed(codeBody, static_cast<char>(module[codeBody] - 1))},
        {"a type that is no function's", changed(typeBody + 1, '\x5f')},
        {"the first instruction of the first body unknown", [&] {
             // count, body size, its local groups (one byte each here), then code
             std::size_t at = codeBody + 1;
             while (static_cast<std::uint8_t>(module[at]) & 0x80) ++at;
             // The step before reading moves from the last byte of the size to the number of local
             // groups.
             std::size_t groups = static_cast<std::uint8_t>(module[++at]);
             // One byte for the number of groups and two for each group, its count and its type.
             // With three groups that is 7 bytes, and at then stands on the first instruction.
             at += 1 + 2 * groups;
             return changed(at, '\xff');
         }()},
    };
    for (const auto& [what, damaged] : cases) {
        SCOPED_TRACE(what);
        // Makes sure the change did harm the module before the program is run, so a later failure
        // points to the run and not to the damage.
        ASSERT_FALSE(tools::wasmDataSegments(damaged).ok);
        // The damaged module is packed like a sound one, so the page decodes without trouble and
        // the refusal has to come from validating the module.
        dir.write("damaged.html", tools::withProgram(page, carried, damaged));
        for (const std::string& args : {"--html --reader " + dir.file("damaged.html") + " " + dir.file("text.folio") + " -o " +
                                            dir.file("x.html"),
                                        "--extract " + dir.file("damaged.html") + " -o " + dir.file("x.bin")}) {
            fixtures::BindRun r = fixtures::runBind(dir, args);
            EXPECT_EQ(r.exitCode, 1) << args;
            // rfind from position 0 matches only at the start, so the line must open with the
            // file's name. The fault that follows is left open, as it differs from case to case.
            EXPECT_EQ(r.errors.rfind(dir.file("damaged.html") + ": the WebAssembly module does not validate: ", 0), 0u)
                << r.errors;
            EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1);
        }
        EXPECT_FALSE(dir.exists("x.html"));
        EXPECT_FALSE(dir.exists("x.bin"));
    }
}

#endif

}  // namespace
