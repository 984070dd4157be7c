// TrueType fonts as folio-print embeds them in a PDF: the few tables it
// reads (the character map, the metrics, the PostScript name) and a subset
// of the glyphs it prints, renumbered in the order asked, as a font file of
// its own. A font file is outside input like any other: every offset and
// length is checked against the file before it is used, and a damaged one
// is refused with one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct TrueTypeTable {
    std::size_t offset = 0, length = 0;  // in the file; length 0: the font has none
};

struct TrueType {
    bool ok = false;
    std::string error;  // without the file name, when not ok
    std::string_view bytes;  // the whole file, kept by the caller
    std::string postScriptName;
    int unitsPerEm = 0;
    int ascender = 0, descender = 0;           // from the baseline, descender below 0
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // the box of every glyph
    int capHeight = 0;
    double italicAngle = 0;  // degrees, counter-clockwise from upright
    bool fixedPitch = false;
    int weightClass = 400;
    int glyphCount = 0;
    // What the glyphs and metrics are read from.
    TrueTypeTable head, hhea, maxp, hmtx, loca, glyf, cvt, fpgm, prep;
    int horizontalMetrics = 0;  // entries of hmtx with their own advance
    bool longOffsets = false;   // loca holds 32-bit offsets
    std::size_t charMap = 0;    // the Unicode subtable of cmap
    int charMapFormat = 0;      // 4 or 12
};

// The font (of a collection, the one at `index`) in the file's bytes, which
// must outlive it.
TrueType readTrueType(std::string_view bytes, int index);

// The font's glyph for the character; 0, its "missing" glyph, if it has none.
unsigned glyphOf(const TrueType& font, char32_t ch);

// How far the glyph moves the pen, in font units.
int advanceOf(const TrueType& font, unsigned glyph);

// A font file of the glyphs asked for: glyph k + 1 is glyphs[k] (the same
// glyph may be asked for more than once), glyph 0 is the font's own glyph
// 0, and the glyphs that composite ones are built of follow. Its tables are
// those a PDF reader draws with. False, with the reason, when a glyph's data
// is damaged.
bool subsetTrueType(const TrueType& font, const std::vector<unsigned>& glyphs, std::string& file, std::string& error);

}  // namespace tools
