#include "pc/adapter.hpp"

namespace pc {
namespace {

// The PC numbers its colours blue = 1, red = 4; ANSI the other way round.
constexpr short ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

short ansi(int pcColour) { return static_cast<short>(ansiOfPc[pcColour & 7] + (pcColour & 8)); }

constexpr short black = 0, lightGrey = 7, white = 15;

// The MDA reads an attribute its own way: background 7 with foreground 0 is
// reverse video, foreground and background 0 show nothing, foreground 1 on
// background 0 is underlined; bit 3 is intensity, bit 7 blinking.
CellLook mdaLook(std::uint8_t attr, int colours) {
    CellLook l;
    int fg = attr & 7, bg = (attr >> 4) & 7;
    bool intense = (attr & 0x08) != 0;
    l.blink = (attr & 0x80) != 0;
    if (fg == 0 && bg == 7) {
        l.fg = black;
        l.bg = lightGrey;
        return l;
    }
    if (fg == 0 && bg == 0) {
        l.fg = l.bg = black;
        l.blink = false;
        return l;
    }
    l.underline = fg == 1 && bg == 0;
    l.bg = black;
    if (intense && colours >= 16) l.fg = white;
    else {
        l.fg = lightGrey;
        l.bold = intense;
    }
    return l;
}

}  // namespace

CellLook lookOf(std::uint8_t attr, Adapter adapter, bool blinkEnabled, int colours) {
    if (adapter == Adapter::mda) return mdaLook(attr, colours);
    CellLook l;
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & (blinkEnabled ? 0x07 : 0x0F);
    l.blink = blinkEnabled && (attr & 0x80) != 0;
    if (colours >= 16) {
        l.fg = ansi(fg);
        l.bg = ansi(bg);
    } else if (colours >= 8) {
        // Eight colours: a bright foreground becomes bold, which most
        // terminals show brighter; a bright background loses its brightness.
        l.fg = ansi(fg & 7);
        l.bg = ansi(bg & 7);
        l.bold = (fg & 8) != 0;
    } else {
        // No colours: a light background shows as reverse video (fg black on
        // grey), a bright foreground as bold.
        bool lightBackground = (bg & 7) == 7 || bg >= 8;
        l.fg = lightBackground ? black : lightGrey;
        l.bg = lightBackground ? lightGrey : black;
        l.bold = (fg & 8) != 0;
    }
    return l;
}

// The 6845 shows no cursor when bit 5 of the start register is set, and none
// when the start line lies below the end line or below the cell.
bool cursorShown(std::uint8_t start, std::uint8_t end, Adapter adapter) {
    if (start & 0x20) return false;
    std::uint8_t first = start & 0x1F;
    std::uint8_t last = end & 0x1F;
    std::uint8_t cell = adapter == Adapter::mda ? 14 : 8;
    return first <= last && first < cell;
}

}  // namespace pc
