// The TrueType reader and subsetter that folio-print embeds its faces with,
// on the faces fontconfig finds here (DejaVu Sans Mono, which the tests
// need anyway) and on damaged copies of them made in memory.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/print/pdf_faces.hpp"
#include "tools/print/truetype.hpp"

namespace {

// The bytes of a face's file, as fontconfig names it.
std::string faceBytes(std::size_t face) {
    static const tools::FaceLookup faces = [] {
        tools::FaceLookup f = tools::lookUpFaces();
        FcFini();
        return f;
    }();
    EXPECT_TRUE(faces.ok) << faces.error;
    std::ifstream in(faces.files[face].file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t be(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

void setBe(std::string& b, std::size_t at, int n, std::uint32_t v) {
    for (int k = n - 1; k >= 0; --k, v >>= 8) b[at + static_cast<std::size_t>(k)] = static_cast<char>(v & 0xFF);
}

// Where a table's directory entry stands.
std::size_t entryOf(const std::string& font, const char* tag) {
    for (std::size_t k = 0, count = be(font, 4, 2); k < count; ++k)
        if (font.compare(12 + 16 * k, 4, tag) == 0) return 12 + 16 * k;
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

// The data of a glyph in a font read back.
std::string glyphData(const tools::TrueType& f, unsigned glyph) {
    std::string b(f.bytes);
    std::size_t from = f.longOffsets ? be(b, f.loca.offset + 4 * glyph, 4) : 2 * be(b, f.loca.offset + 2 * glyph, 2);
    std::size_t to = f.longOffsets ? be(b, f.loca.offset + 4 * glyph + 4, 4) : 2 * be(b, f.loca.offset + 2 * glyph + 2, 2);
    return b.substr(f.glyf.offset + from, to - from);
}

TEST(TrueType, TheFacesReadAsTheyAre) {
    const std::string names[] = {"DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSansMono-Oblique",
                                 "DejaVuSansMono-BoldOblique"};
    for (std::size_t face = 0; face < 4; ++face) {
        std::string bytes = faceBytes(face);
        tools::TrueType f = tools::readTrueType(bytes, 0);
        ASSERT_TRUE(f.ok) << f.error;
        EXPECT_EQ(f.postScriptName, names[face]);
        EXPECT_TRUE(f.fixedPitch);
        EXPECT_EQ(f.italicAngle != 0, face >= 2) << face;
        EXPECT_EQ(f.weightClass >= 600, face % 2 == 1) << face;
        // Every character of code page 437 has a glyph of its own, as wide as any other.
        int width = tools::advanceOf(f, tools::glyphOf(f, U'M'));
        for (char32_t c : {U'A', U'~', U'\u00e9', U'\u2550', U'\u2588', U'\u03a9', U'\u2591'}) {
            unsigned g = tools::glyphOf(f, c);
            EXPECT_NE(g, 0u) << std::hex << static_cast<unsigned>(c);
            EXPECT_EQ(tools::advanceOf(f, g), width);
        }
        EXPECT_EQ(tools::glyphOf(f, U'\U0001F600'), 0u) << "a character the font lacks is its glyph 0";
        EXPECT_NE(tools::glyphOf(f, U'A'), tools::glyphOf(f, U'B'));
    }
}

// The subset numbers the glyphs asked for from 1 in their order, keeps each
// one's outline and width, and adds what a composite glyph is built of.
TEST(TrueType, ASubsetHoldsTheGlyphsAskedForAndWhatTheyAreMadeOf) {
    std::string bytes = faceBytes(0);
    tools::TrueType f = tools::readTrueType(bytes, 0);
    ASSERT_TRUE(f.ok) << f.error;
    // é is drawn as e and an accent; A twice is two glyphs of the subset.
    std::vector<unsigned> asked = {tools::glyphOf(f, U'A'), tools::glyphOf(f, U'\u00e9'), tools::glyphOf(f, U'A'),
                                   tools::glyphOf(f, U'\u2550')};
    ASSERT_LT(static_cast<std::int16_t>(be(glyphData(f, asked[1]), 0, 2)), 0) << "é is a composite glyph";
    std::string file, error;
    ASSERT_TRUE(tools::subsetTrueType(f, asked, file, error)) << error;
    EXPECT_LT(file.size(), bytes.size() / 20);
    // A PDF reader needs no character map: the text names glyphs.
    EXPECT_EQ(tools::readTrueType(file, 0).error, "the font file lacks a table it needs: cmap");
    // The tables by hand: the glyph count, and each glyph's outline.
    std::size_t maxp = be(file, entryOf(file, "maxp") + 8, 4), hmtx = be(file, entryOf(file, "hmtx") + 8, 4);
    std::size_t loca = be(file, entryOf(file, "loca") + 8, 4), glyf = be(file, entryOf(file, "glyf") + 8, 4);
    std::size_t count = be(file, maxp + 4, 2);
    ASSERT_GT(count, asked.size() + 1) << "the accent and the e follow the glyphs asked for";
    auto outline = [&](unsigned g) {
        return file.substr(glyf + be(file, loca + 4 * g, 4), be(file, loca + 4 * g + 4, 4) - be(file, loca + 4 * g, 4));
    };
    auto padded = [](std::string d) { return d.append((4 - d.size() % 4) % 4, '\0'); };
    EXPECT_EQ(outline(1), padded(glyphData(f, asked[0])));
    EXPECT_EQ(outline(3), outline(1));
    EXPECT_EQ(outline(4), padded(glyphData(f, asked[3])));
    EXPECT_NE(outline(2), padded(glyphData(f, asked[1]))) << "the composite's parts are renumbered";
    for (unsigned g = 0; g < count; ++g)
        EXPECT_EQ(be(file, hmtx + 4 * g, 2), static_cast<std::uint32_t>(tools::advanceOf(f, tools::glyphOf(f, U'M')))) << g;
    // The parts the composite names are glyphs of the subset.
    std::string e = outline(2);
    for (std::size_t at = 10, flags = 0x20; flags & 0x20;) {
        flags = be(e, at, 2);
        EXPECT_LT(be(e, at + 2, 2), count);
        at += 4 + (flags & 1 ? 4 : 2) + (flags & 8 ? 2 : flags & 0x40 ? 4 : flags & 0x80 ? 8 : 0);
    }
}

// Damaged files are refused with a reason, and never read outside the file.
TEST(TrueType, ADamagedFileIsRefused) {
    const std::string good = faceBytes(0);
    auto changed = [&](const char* tag, std::size_t field, int width, std::uint32_t value) {
        std::string b = good;
        setBe(b, entryOf(b, tag) + field, width, value);
        return b;
    };
    // A collection of one: its header, then the font, each table 16 bytes on.
    std::string moved = good;
    for (std::size_t k = 0; k < be(good, 4, 2); ++k) setBe(moved, 12 + 16 * k + 8, 4, be(good, 12 + 16 * k + 8, 4) + 16);
    std::string collection = "ttcf" + std::string("\0\1\0\0\0\0\0\1\0\0\0\x10", 12) + moved;
    struct Case {
        const char* what;
        std::string bytes;
        int index;
        const char* error;
    };
    const Case cases[] = {
        {"nothing", "", 0, "the font file is cut short or damaged"},
        {"the directory alone", good.substr(0, 12), 0, "the font file is cut short or damaged"},
        {"cut in half", good.substr(0, good.size() / 2), 0, "the font file is cut short or damaged"},
        {"PostScript outlines", "OTTO" + good.substr(4), 0, "not a TrueType font"},
        {"a table past the end", changed("glyf", 8, 4, static_cast<std::uint32_t>(good.size())), 0,
         "the font file is cut short or damaged"},
        {"a table that is too long", changed("hmtx", 12, 4, 0x7FFFFFFF), 0, "the font file is cut short or damaged"},
        {"no character map", changed("cmap", 0, 4, 0x636D6170 + 1), 0, "lacks a table it needs: cmap"},
        {"a face the file does not have", good, 1, "no such face"},
        {"the second face of a collection of one", collection, 1, "no such face"},
    };
    for (const Case& c : cases) {
        tools::TrueType f = tools::readTrueType(c.bytes, c.index);
        EXPECT_FALSE(f.ok) << c.what;
        EXPECT_NE(f.error.find(c.error), std::string::npos) << c.what << ": " << f.error;
    }
    tools::TrueType first = tools::readTrueType(collection, 0);
    EXPECT_TRUE(first.ok) << "the first face of a collection: " << first.error;
}

// Glyph data that loca or a composite makes nonsense of: the subset is
// refused, never read past the font.
TEST(TrueType, DamagedGlyphDataIsRefusedInTheSubset) {
    std::string good = faceBytes(0);
    tools::TrueType f = tools::readTrueType(good, 0);
    ASSERT_TRUE(f.ok);
    unsigned a = tools::glyphOf(f, U'A'), composite = tools::glyphOf(f, U'\u00e9');
    std::string backwards = good, pastGlyf = good, badPart = good;
    setBe(backwards, f.loca.offset + 4 * a, 4, be(good, f.loca.offset + 4 * a + 4, 4) + 4);
    setBe(pastGlyf, f.loca.offset + 4 * a + 4, 4, static_cast<std::uint32_t>(f.glyf.length + 4));
    std::size_t part = f.glyf.offset + be(good, f.loca.offset + 4 * composite, 4) + 12;
    setBe(badPart, part, 2, static_cast<std::uint32_t>(f.glyphCount));
    for (const std::string* bytes : {&backwards, &pastGlyf, &badPart}) {
        tools::TrueType damaged = tools::readTrueType(*bytes, 0);
        ASSERT_TRUE(damaged.ok);
        std::string file, error;
        EXPECT_FALSE(tools::subsetTrueType(damaged, {a, composite}, file, error));
        EXPECT_EQ(error, "the font file's glyph data is damaged");
    }
    std::string file, error;
    EXPECT_FALSE(tools::subsetTrueType(f, {static_cast<unsigned>(f.glyphCount)}, file, error)) << "no such glyph";
}

}  // namespace
