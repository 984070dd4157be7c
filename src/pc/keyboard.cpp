#include "pc/keyboard.hpp"

namespace pc {
namespace {

// Scan codes of the US keyboard's character keys, unshifted and shifted
// rows side by side: the BIOS gives a shifted key the scan code of its key.
struct Scans {
    std::uint8_t of[128] = {};
    constexpr Scans() {
        struct Row {
            const char* keys;
            std::uint8_t firstScan;
        };
        constexpr Row rows[] = {
            {"1234567890-=", 2}, {"!@#$%^&*()_+", 2}, {"qwertyuiop[]", 16}, {"QWERTYUIOP{}", 16},
            {"asdfghjkl;'`", 30}, {"ASDFGHJKL:\"~", 30}, {"\\zxcvbnm,./", 43}, {"|ZXCVBNM<>?", 43},
        };
        for (const Row& r : rows) {
            for (int i = 0; r.keys[i] != 0; ++i) of[static_cast<unsigned char>(r.keys[i])] = static_cast<std::uint8_t>(r.firstScan + i);
        }
        of[0x20] = 57;  // the space bar
    }
};
constexpr Scans scans;

constexpr std::uint8_t scanAlt0 = 129, scanAlt1 = 120, scanAltMinus = 130, scanAltEquals = 131;

struct PadScans {
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr PadScans padScans[padKeyCount] = {
    {72, 72, 141, 152}, {80, 80, 145, 160}, {75, 75, 115, 155}, {77, 77, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107}, {63, 88, 98, 108},
    {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
};

BiosKey extended(std::uint8_t scan) { return BiosKey{0, scan}; }

bool isLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

BiosKey padKey(PadKey pad, KeyMods mods) {
    auto index = static_cast<unsigned>(pad);
    if (index >= padKeyCount) return {};
    const PadScans& s = padScans[index];
    if (mods.alt) return extended(s.alt);
    if (mods.ctrl) return extended(s.ctrl);
    return extended(mods.shift ? s.shift : s.plain);
}

BiosKey characterKey(std::uint8_t c) {
    switch (c) {
        case 0x08: case 0x7F: return {8, scanBackspace};
        case 0x09: return {9, scanTab};
        case 0x0A: case 0x0D: return {13, scanEnter};
        case 0x1B: return {27, scanEsc};
        default: break;
    }
    if (c >= 1 && c <= 26) return {c, scans.of['a' + c - 1]};  // Ctrl+letter
    if (c < 0x20 || c >= 0x80) return {};
    return {c, scans.of[c]};
}

BiosKey altKey(std::uint8_t c) {
    if (c >= '1' && c <= '9') return extended(static_cast<std::uint8_t>(scanAlt1 + (c - '1')));
    if (c == '0') return extended(scanAlt0);
    if (c == '-') return extended(scanAltMinus);
    if (c == '=') return extended(scanAltEquals);
    if (isLetter(c)) return extended(scans.of[c]);
    if (c == 0x7F || c == 0x08) return extended(scanBackspace);
    return {};
}

}  // namespace pc
