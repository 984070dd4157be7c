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
        of[0x20] = scanSpace;
    }
};
constexpr Scans scans;

// The keys of the cursor block and the function keys of the enhanced
// keyboard, a row each in the order of PadKey.
// Ref: the extended codes of the 101/102-key keyboard as int 16h AH = 10h
// returns them (IBM PS/2 and PC BIOS Interface Technical Reference, the
// keyboard service); Shift leaves the cursor keys as they are.
struct PadScans {
    PadKey key;
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr PadScans padScans[padKeyCount] = {
    {PadKey::up, scanUp, scanUp, 141, 152},
    {PadKey::down, scanDown, scanDown, 145, 160},
    {PadKey::left, scanLeft, scanLeft, 115, 155},
    {PadKey::right, scanRight, scanRight, 116, 157},
    {PadKey::home, scanHome, scanHome, 119, 151},
    {PadKey::end, scanEnd, scanEnd, 117, 159},
    {PadKey::pageUp, scanPageUp, scanPageUp, scanCtrlPageUp, 153},
    {PadKey::pageDown, scanPageDown, scanPageDown, scanCtrlPageDown, 161},
    {PadKey::ins, scanIns, scanIns, 146, 162},
    {PadKey::del, scanDel, scanDel, 147, 163},
    {PadKey::f1, scanF1, scanShiftF1, scanCtrlF1, scanAltF1},
    {PadKey::f2, scanF1 + 1, scanShiftF1 + 1, scanCtrlF1 + 1, scanAltF1 + 1},
    {PadKey::f3, scanF1 + 2, scanShiftF1 + 2, scanCtrlF1 + 2, scanAltF1 + 2},
    {PadKey::f4, scanF1 + 3, scanShiftF1 + 3, scanCtrlF1 + 3, scanAltF1 + 3},
    {PadKey::f5, scanF1 + 4, scanShiftF1 + 4, scanCtrlF1 + 4, scanAltF1 + 4},
    {PadKey::f6, scanF1 + 5, scanShiftF1 + 5, scanCtrlF1 + 5, scanAltF1 + 5},
    {PadKey::f7, scanF1 + 6, scanShiftF1 + 6, scanCtrlF1 + 6, scanAltF1 + 6},
    {PadKey::f8, scanF1 + 7, scanShiftF1 + 7, scanCtrlF1 + 7, scanAltF1 + 7},
    {PadKey::f9, scanF1 + 8, scanShiftF1 + 8, scanCtrlF1 + 8, scanAltF1 + 8},
    {PadKey::f10, scanF1 + 9, scanShiftF1 + 9, scanCtrlF1 + 9, scanAltF1 + 9},
    {PadKey::f11, scanF11, scanF11 + 2, scanF11 + 4, scanF11 + 6},
    {PadKey::f12, scanF12, scanF12 + 2, scanF12 + 4, scanF12 + 6},
};

constexpr bool inPadKeyOrder() {
    for (int i = 0; i < padKeyCount; ++i) {
        if (static_cast<int>(padScans[i].key) != i) return false;
    }
    return true;
}
static_assert(inPadKeyOrder(), "a row for each pad key, in the order of PadKey");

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
