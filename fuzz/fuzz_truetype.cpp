// The TrueType reader and subsetter folio-print embeds its faces with, on
// arbitrary files: offsets, lengths and counts that lie, tables cut short,
// composite glyphs that name glyphs the font lacks or each other. Whatever
// the bytes, nothing is read outside them; a font that reads gives glyphs
// inside it for any character, and a subset of any of its glyphs is either
// refused with a reason or a font file whose glyph count is what it holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/print/truetype.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "truetype check failed: %s\n", what);
    std::abort();
}

std::uint32_t be(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

// The glyph count the subset's maxp says, found through its directory.
std::uint32_t subsetGlyphCount(const std::string& file) {
    for (std::size_t k = 0, count = be(file, 4, 2); k < count; ++k)
        if (file.compare(12 + 16 * k, 4, "maxp") == 0) return be(file, be(file, 12 + 16 * k + 8, 4) + 4, 2);
    fault("a subset without maxp");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int index : {0, 1}) {
        tools::TrueType f = tools::readTrueType(bytes, index);
        if (!f.ok) {
            if (f.error.empty()) fault("refused without a reason");
            continue;
        }
        std::vector<unsigned> glyphs;
        for (char32_t c : {U'A', U' ', U'\u00e9', U'\u2550', U'\U0001F600', static_cast<char32_t>(size)}) {
            unsigned g = tools::glyphOf(f, c);
            if (g >= static_cast<unsigned>(f.glyphCount)) fault("a glyph past the font's count");
            tools::advanceOf(f, g);
            glyphs.push_back(g);
        }
        glyphs.push_back(static_cast<unsigned>(f.glyphCount - 1));
        std::string file, error;
        if (!tools::subsetTrueType(f, glyphs, file, error)) {
            if (error.empty()) fault("a subset refused without a reason");
            continue;
        }
        if (subsetGlyphCount(file) < glyphs.size() + 1) fault("a subset with fewer glyphs than asked for");
    }
    return 0;
}
