// Ref: the TrueType and OpenType font file: an offset table (or a collection
// header 'ttcf' pointing at several), then tables found by their four-letter
// tags, every number big-endian. head: units per em, the glyph box, the
// offset format of loca; hhea: ascender, descender, the count of full
// entries in hmtx; maxp: the glyph count; hmtx: advance and left side
// bearing of each glyph; loca: where each glyph's data starts in glyf;
// glyf: the outlines, a composite glyph being a list of other glyphs
// (flags, glyph index, offsets, a scale); cmap: characters to glyphs
// (format 4 for the BMP, 12 for all of Unicode); post: italic angle and
// fixed pitch; OS/2: weight class and cap height; name: the PostScript name
// (name 6). A PDF reader draws an embedded font from glyf, loca, head,
// hhea, hmtx, maxp and the programs cvt, fpgm and prep.
#include "tools/print/truetype.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace tools {
namespace {

constexpr const char* msgCut = "the font file is cut short or damaged";
constexpr const char* msgNotTrueType = "not a TrueType font (folio-print embeds TrueType outlines only)";
constexpr const char* msgNoFace = "the font collection has no such face";
constexpr const char* msgNoTable = "the font file lacks a table it needs: ";
constexpr const char* msgNoCharMap = "the font file has no Unicode character map";
constexpr const char* msgBadGlyph = "the font file's glyph data is damaged";

// Big-endian reads that check the place: one out of the file marks the
// reader failed and gives 0, so a caller checks `ok` once after a step.
struct Reader {
    std::string_view bytes;
    bool ok = true;

    bool has(std::size_t at, std::size_t count) const { return at <= bytes.size() && count <= bytes.size() - at; }
    std::uint32_t read(std::size_t at, int count) {
        if (!has(at, static_cast<std::size_t>(count))) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int k = 0; k < count; ++k) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(k)]);
        return v;
    }
    std::uint32_t u16(std::size_t at) { return read(at, 2); }
    std::uint32_t u32(std::size_t at) { return read(at, 4); }
    int s16(std::size_t at) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(read(at, 2))); }
};

std::uint32_t tagOf(const char* t) {
    return static_cast<std::uint32_t>(t[0]) << 24 | static_cast<std::uint32_t>(t[1]) << 16 |
           static_cast<std::uint32_t>(t[2]) << 8 | static_cast<std::uint32_t>(t[3]);
}

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
void set16(std::string& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v >> 8 & 0xFF);
    out[at + 1] = static_cast<char>(v & 0xFF);
}
void set32(std::string& out, std::size_t at, std::uint32_t v) {
    set16(out, at, v >> 16);
    set16(out, at + 2, v & 0xFFFF);
}

// The table directory: each table by its tag, inside the file.
bool readTables(Reader& r, std::size_t start, std::unordered_map<std::uint32_t, TrueTypeTable>& tables) {
    std::uint32_t count = r.u16(start + 4);
    for (std::uint32_t k = 0; k < count && r.ok; ++k) {
        std::size_t record = start + 12 + 16 * k;
        std::uint32_t tag = r.u32(record), offset = r.u32(record + 8), length = r.u32(record + 12);
        if (!r.has(offset, length)) return false;
        tables.emplace(tag, TrueTypeTable{offset, length});
    }
    return r.ok;
}

// The PostScript name (name 6), in the characters a PDF name may hold
// without escapes.
std::string postScriptName(Reader& r, TrueTypeTable name) {
    std::string out;
    std::uint32_t count = r.u16(name.offset + 2), strings = r.u16(name.offset + 4);
    for (std::uint32_t k = 0; k < count && r.ok && out.empty(); ++k) {
        std::size_t record = name.offset + 6 + 12 * k;
        std::uint32_t platform = r.u16(record), id = r.u16(record + 6);
        std::uint32_t length = r.u16(record + 8), offset = r.u16(record + 10);
        if (id != 6 || (platform != 1 && platform != 3)) continue;
        std::size_t at = name.offset + strings + offset;
        if (!r.has(at, length) || at + length > name.offset + name.length) return {};
        int step = platform == 3 ? 2 : 1;  // UTF-16BE or one byte a character
        for (std::size_t i = static_cast<std::size_t>(step - 1); i < length; i += static_cast<std::size_t>(step)) {
            char c = r.bytes[at + i];
            if (c > ' ' && c < 127 && std::string_view("[](){}<>/%#").find(c) == std::string_view::npos) out += c;
        }
    }
    r.ok = true;  // a name that cannot be read is no reason to refuse the font
    return out;
}

// The Unicode subtable of cmap: all of Unicode (format 12) before the BMP
// (format 4).
bool findCharMap(Reader& r, TrueTypeTable cmap, TrueType& font) {
    std::uint32_t count = r.u16(cmap.offset + 2);
    int bestRank = 0;
    for (std::uint32_t k = 0; k < count && r.ok; ++k) {
        std::size_t record = cmap.offset + 4 + 8 * k;
        std::uint32_t platform = r.u16(record), encoding = r.u16(record + 2), offset = r.u32(record + 4);
        std::size_t sub = cmap.offset + offset;
        bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode || offset >= cmap.length) continue;
        int format = static_cast<int>(r.u16(sub));
        std::size_t length = format == 12 ? r.u32(sub + 4) : r.u16(sub + 2);
        if (!r.ok || length > cmap.length - offset) return false;
        bool whole = (format == 4 && length >= 16 + 8 * static_cast<std::size_t>(r.u16(sub + 6) / 2)) ||
                     (format == 12 && length >= 16 + 12 * static_cast<std::size_t>(r.u32(sub + 12)));
        int rank = !whole ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
        if (rank > bestRank) {
            bestRank = rank;
            font.charMap = sub;
            font.charMapFormat = format;
        }
    }
    return r.ok && bestRank > 0;
}

// Reads the numbers of the tables it keeps; false when one is too short.
bool readMetrics(Reader& r, TrueType& f) {
    if (f.head.length < 54 || f.hhea.length < 36 || f.maxp.length < 6) return false;
    f.unitsPerEm = static_cast<int>(r.u16(f.head.offset + 18));
    f.xMin = r.s16(f.head.offset + 36);
    f.yMin = r.s16(f.head.offset + 38);
    f.xMax = r.s16(f.head.offset + 40);
    f.yMax = r.s16(f.head.offset + 42);
    int locFormat = r.s16(f.head.offset + 50);
    f.longOffsets = locFormat == 1;
    f.ascender = r.s16(f.hhea.offset + 4);
    f.descender = r.s16(f.hhea.offset + 6);
    f.horizontalMetrics = static_cast<int>(r.u16(f.hhea.offset + 34));
    f.glyphCount = static_cast<int>(r.u16(f.maxp.offset + 4));
    f.capHeight = f.ascender;
    auto glyphs = static_cast<std::size_t>(f.glyphCount), metrics = static_cast<std::size_t>(f.horizontalMetrics);
    return r.ok && f.unitsPerEm >= 16 && f.unitsPerEm <= 16384 && (locFormat == 0 || locFormat == 1) &&
           f.glyphCount > 0 && f.horizontalMetrics > 0 && metrics <= glyphs &&
           f.hmtx.length >= 4 * metrics + 2 * (glyphs - metrics) && f.loca.length >= (glyphs + 1) * (f.longOffsets ? 4 : 2);
}

void readStyle(Reader& r, TrueType& f, TrueTypeTable post, TrueTypeTable os2) {
    if (post.length >= 16) {
        f.italicAngle = static_cast<std::int32_t>(r.u32(post.offset + 4)) / 65536.0;
        f.fixedPitch = r.u32(post.offset + 12) != 0;
    }
    if (os2.length >= 6) f.weightClass = static_cast<int>(r.u16(os2.offset + 4));
    if (os2.length >= 90 && r.u16(os2.offset) >= 2) f.capHeight = r.s16(os2.offset + 88);
}

// Where the glyph's data lies in glyf; false when loca says nonsense.
bool glyphData(const TrueType& f, unsigned glyph, std::size_t& at, std::size_t& length) {
    Reader r{f.bytes};
    std::size_t from, to;
    if (f.longOffsets) {
        from = r.u32(f.loca.offset + 4 * glyph);
        to = r.u32(f.loca.offset + 4 * glyph + 4);
    } else {
        from = 2 * static_cast<std::size_t>(r.u16(f.loca.offset + 2 * glyph));
        to = 2 * static_cast<std::size_t>(r.u16(f.loca.offset + 2 * glyph + 2));
    }
    if (!r.ok || from > to || to > f.glyf.length) return false;
    at = f.glyf.offset + from;
    length = to - from;
    return true;
}

// Calls `component(place, glyph)` for each glyph a composite glyph is built
// of, `place` being where its index stands in the glyph's data. False when
// the data runs out or names no glyph of the font.
template <typename F>
bool forEachComponent(const TrueType& f, std::string_view data, F component) {
    Reader r{data};
    if (data.size() < 10 || r.s16(0) >= 0) return true;  // empty, or a simple glyph
    constexpr std::uint32_t wordArguments = 0x0001, scale = 0x0008, moreComponents = 0x0020, xyScale = 0x0040,
                            twoByTwo = 0x0080;
    std::size_t at = 10;
    for (std::uint32_t flags = moreComponents; flags & moreComponents;) {
        flags = r.u16(at);
        std::uint32_t glyph = r.u16(at + 2);
        if (!r.ok || glyph >= static_cast<std::uint32_t>(f.glyphCount)) return false;
        component(at + 2, glyph);
        at += 4 + (flags & wordArguments ? 4 : 2) + (flags & scale ? 2 : flags & xyScale ? 4 : flags & twoByTwo ? 8 : 0);
        if (at > data.size()) return false;
    }
    return true;
}

std::uint32_t checksum(std::string_view bytes) {
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < bytes.size(); k += 4) {
        std::uint32_t word = 0;
        for (std::size_t j = 0; j < 4; ++j)
            word = word << 8 | (k + j < bytes.size() ? static_cast<std::uint8_t>(bytes[k + j]) : 0u);
        sum += word;
    }
    return sum;
}

// A font file of these tables, by tag in ascending order, each on a
// four-byte boundary, with the checksums a font file carries.
std::string fontFile(std::vector<std::pair<const char*, std::string>> tables) {
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return tagOf(a.first) < tagOf(b.first); });
    std::uint32_t count = static_cast<std::uint32_t>(tables.size()), power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    std::string out;
    put32(out, 0x00010000);
    put16(out, count);
    put16(out, power * 16);
    put16(out, log);
    put16(out, count * 16 - power * 16);
    std::size_t offset = 12 + 16 * tables.size(), headAt = 0;
    for (const auto& [tag, bytes] : tables) {
        put32(out, tagOf(tag));
        put32(out, checksum(bytes));
        put32(out, static_cast<std::uint32_t>(offset));
        put32(out, static_cast<std::uint32_t>(bytes.size()));
        if (std::string_view(tag) == "head") headAt = offset;
        offset += (bytes.size() + 3) / 4 * 4;
    }
    for (const auto& t : tables) {
        out += t.second;
        out.append((4 - t.second.size() % 4) % 4, '\0');
    }
    set32(out, headAt + 8, 0xB1B0AFBA - checksum(out));
    return out;
}

std::string tableBytes(const TrueType& f, TrueTypeTable t) { return std::string(f.bytes.substr(t.offset, t.length)); }

}  // namespace

TrueType readTrueType(std::string_view bytes, int index) {
    TrueType f;
    f.bytes = bytes;
    Reader r{f.bytes};
    std::size_t start = 0;
    if (r.u32(0) == tagOf("ttcf")) {
        if (index < 0 || static_cast<std::uint32_t>(index) >= r.u32(8)) {
            f.error = r.ok ? msgNoFace : msgCut;
            return f;
        }
        start = r.u32(12 + 4 * static_cast<std::size_t>(index));
    } else if (index != 0) {
        f.error = msgNoFace;
        return f;
    }
    std::uint32_t version = r.u32(start);
    if (r.ok && version != 0x00010000 && version != tagOf("true")) {
        f.error = msgNotTrueType;
        return f;
    }
    std::unordered_map<std::uint32_t, TrueTypeTable> tables;
    if (!readTables(r, start, tables)) {
        f.error = msgCut;
        return f;
    }
    auto table = [&](const char* tag) {
        auto at = tables.find(tagOf(tag));
        return at == tables.end() ? TrueTypeTable{} : at->second;
    };
    for (const char* needed : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap"}) {
        if (table(needed).length == 0) {
            f.error = std::string(msgNoTable) + needed;
            return f;
        }
    }
    f.head = table("head"), f.hhea = table("hhea"), f.maxp = table("maxp"), f.hmtx = table("hmtx");
    f.loca = table("loca"), f.glyf = table("glyf"), f.cvt = table("cvt "), f.fpgm = table("fpgm");
    f.prep = table("prep");
    if (!readMetrics(r, f)) {
        f.error = msgCut;
        return f;
    }
    if (!findCharMap(r, table("cmap"), f)) {
        f.error = r.ok ? msgNoCharMap : msgCut;
        return f;
    }
    readStyle(r, f, table("post"), table("OS/2"));
    if (TrueTypeTable name = table("name"); name.length >= 6) f.postScriptName = postScriptName(r, name);
    f.ok = r.ok;
    if (!f.ok) f.error = msgCut;
    return f;
}

unsigned glyphOf(const TrueType& f, char32_t ch) {
    Reader r{f.bytes};
    std::uint32_t c = ch, glyph = 0;
    std::size_t sub = f.charMap;
    if (f.charMapFormat == 12) {
        std::uint32_t lo = 0, hi = r.u32(sub + 12);
        while (lo < hi) {  // the groups are in order of their first character
            std::uint32_t mid = lo + (hi - lo) / 2;
            std::size_t group = sub + 16 + 12 * static_cast<std::size_t>(mid);
            if (c < r.u32(group)) hi = mid;
            else if (c > r.u32(group + 4)) lo = mid + 1;
            else {
                glyph = r.u32(group + 8) + (c - r.u32(group));
                return r.ok && glyph < static_cast<std::uint32_t>(f.glyphCount) ? glyph : 0;
            }
            if (!r.ok) return 0;
        }
        return 0;
    }
    if (c > 0xFFFF) return 0;
    std::size_t segments = r.u16(sub + 6) / 2, ends = sub + 14, starts = ends + 2 * segments + 2;
    std::size_t deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
    for (std::size_t s = 0; s < segments && r.ok; ++s) {
        if (c > r.u16(ends + 2 * s)) continue;
        std::uint32_t first = r.u16(starts + 2 * s), delta = r.u16(deltas + 2 * s), range = r.u16(ranges + 2 * s);
        if (c < first) return 0;
        if (range == 0) glyph = (c + delta) & 0xFFFF;
        else if ((glyph = r.u16(ranges + 2 * s + range + 2 * (c - first))) != 0) glyph = (glyph + delta) & 0xFFFF;
        break;
    }
    return r.ok && glyph < static_cast<std::uint32_t>(f.glyphCount) ? glyph : 0;
}

int advanceOf(const TrueType& f, unsigned glyph) {
    Reader r{f.bytes};
    std::size_t entry = std::min<std::size_t>(glyph, static_cast<std::size_t>(f.horizontalMetrics - 1));
    return static_cast<int>(r.u16(f.hmtx.offset + 4 * entry));
}

bool subsetTrueType(const TrueType& f, const std::vector<unsigned>& glyphs, std::string& file, std::string& error) {
    std::vector<unsigned> old = {0};
    old.insert(old.end(), glyphs.begin(), glyphs.end());
    std::unordered_map<unsigned, unsigned> newOf;
    for (std::size_t k = 0; k < old.size(); ++k) newOf.try_emplace(old[k], static_cast<unsigned>(k));
    std::string glyf, loca, hmtx;
    Reader metrics{f.bytes};
    for (std::size_t k = 0; k < old.size(); ++k) {  // `old` grows by the components it finds
        std::size_t at = 0, length = 0;
        if (old[k] >= static_cast<unsigned>(f.glyphCount) || !glyphData(f, old[k], at, length) || old.size() > 0xFFFF) {
            error = msgBadGlyph;
            return false;
        }
        std::string data(f.bytes.substr(at, length));
        bool whole = forEachComponent(f, data, [&](std::size_t place, unsigned component) {
            auto [found, added] = newOf.try_emplace(component, static_cast<unsigned>(old.size()));
            if (added) old.push_back(component);
            set16(data, place, found->second);
        });
        if (!whole) {
            error = msgBadGlyph;
            return false;
        }
        put32(loca, static_cast<std::uint32_t>(glyf.size()));
        glyf += data;
        glyf.append((4 - data.size() % 4) % 4, '\0');
        std::size_t g = old[k], full = static_cast<std::size_t>(f.horizontalMetrics);
        put16(hmtx, static_cast<std::uint32_t>(advanceOf(f, old[k])));
        put16(hmtx, metrics.u16(g < full ? f.hmtx.offset + 4 * g + 2 : f.hmtx.offset + 4 * full + 2 * (g - full)));
    }
    put32(loca, static_cast<std::uint32_t>(glyf.size()));
    auto count = static_cast<std::uint32_t>(old.size());
    std::string head = tableBytes(f, f.head), hhea = tableBytes(f, f.hhea), maxp = tableBytes(f, f.maxp);
    set32(head, 8, 0);   // checkSumAdjustment, set for the whole file at the end
    set16(head, 50, 1);  // loca's offsets are 32-bit
    set16(hhea, 34, count);
    set16(maxp, 4, count);
    std::vector<std::pair<const char*, std::string>> tables = {
        {"glyf", std::move(glyf)}, {"head", std::move(head)}, {"hhea", std::move(hhea)}, {"hmtx", std::move(hmtx)},
        {"loca", std::move(loca)}, {"maxp", std::move(maxp)}};
    for (auto [tag, t] : std::array<std::pair<const char*, TrueTypeTable>, 3>{{{"cvt ", f.cvt}, {"fpgm", f.fpgm}, {"prep", f.prep}}})
        if (t.length > 0) tables.emplace_back(tag, tableBytes(f, t));
    file = fontFile(std::move(tables));
    return true;
}

}  // namespace tools
