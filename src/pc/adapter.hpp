// The PC's video adapters and how their text screens show: the adapter
// kinds, the size of a text screen (its width and cells are the seam's,
// seam/pc.hpp), how an attribute byte looks and when the cursor shows.
// Plain data and arithmetic on <cstdint> only: the emulated PC, the
// terminal host and the web page's PC all read the screen through these
// rules.
#pragma once

#include <cstdint>

#include "seam/pc.hpp"

namespace pc {

enum class Adapter : std::uint8_t { mda, cga, ega, mcga, vga };

inline constexpr std::uint32_t monoMemorySize = 4096;
inline constexpr std::uint32_t colourMemorySize = 32768;
inline constexpr int minRows = 25;
inline constexpr int maxRows = 100;

// The look of a cell: colours by number in ANSI order (0 black, 1 red,
// 4 blue, 7 light grey, 8..15 the bright ones).
struct CellLook {
    short fg = 7, bg = 0;
    bool bold = false;
    bool blink = false;
    bool underline = false;
};

// How an attribute byte shows with `colours` colours (8 or 16 and more;
// 0 or 2: none): PC colours in ANSI order, bit 7 as blinking or as a bright
// background after the blink switch, bright colours as bold where only
// eight exist. The MDA shows its own attributes: normal, intense,
// underlined, reverse and invisible.
CellLook lookOf(std::uint8_t attr, Adapter adapter, bool blinkEnabled, int colours);

// Whether the 6845 shows the cursor with this shape (start and end scan
// lines, as int 10h function 01h sets them) on this adapter.
bool cursorShown(std::uint8_t start, std::uint8_t end, Adapter adapter);

}  // namespace pc
