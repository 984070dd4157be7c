// The screen writer's cell, for the four files of TermScreen alone (the
// update, terminal_screen.cpp; the moves, terminal_screen_moves.cpp; the
// looks, terminal_screen_looks.cpp; the scrolls, terminal_screen_scrolls.cpp):
// the one place its bits are laid out, and what the files do with a cell
// for each one they write or pass over, inline where they do it: whether it
// goes out in the colours set, the colours set for it, and its glyph's
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/terminal/terminal_screen.hpp"
#include "pc/cp437.hpp"

namespace host {

// A cell as a number: glyph in bits 0-20, then foreground, background, bold,
// blink and underline. A blank shows only its background (and underline),
// so its other parts are left 0: blanks that look the same compare equal.
// All bits set (glyph 1FFFFFh, beyond Unicode) is no cell: not known.
inline constexpr int fgShift = 21, bgShift = 25, boldBit = 29, blinkBit = 30, underlineBit = 31;
inline constexpr std::uint32_t glyphMask = (1u << fgShift) - 1;
inline constexpr std::uint32_t backgroundMask = 15u << bgShift;
inline constexpr std::uint32_t underlineMask = 1u << underlineBit;

inline int fgOf(std::uint32_t k) { return static_cast<int>(k >> fgShift & 15); }
inline int bgOf(std::uint32_t k) { return static_cast<int>(k >> bgShift & 15); }
inline bool flag(std::uint32_t k, int bit) { return (k >> bit & 1) != 0; }
inline char32_t glyphIn(std::uint32_t k) { return static_cast<char32_t>(k & glyphMask); }
inline bool plainBlank(std::uint32_t k) { return (k & glyphMask) == U' ' && !(k & underlineMask); }

// UTF-8 bytes of a code point.
inline std::size_t utf8Size(char32_t g) { return g < 0x80 ? 1 : g < 0x800 ? 2 : g < 0x10000 ? 3 : 4; }

// n cells of one value, eight at a time (a plain loop of 32-bit stores is
// not vectorised at -O2).
inline void fillCells(std::uint32_t* cells, std::size_t n, std::uint32_t value) {
    std::uint32_t eight[8] = {value, value, value, value, value, value, value, value};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(cells + i, eight, sizeof eight);
    for (; i < n; ++i) cells[i] = value;
}

// Whether a cell can be written with the colours set now: a blank needs
// only the background (and no underline), anything else the whole look.
inline bool TermScreen::fits(Cell cell) const {
    if (look_ == unknown || cell == unknown) return false;
    if ((cell & ~glyphMask) == (look_ & ~glyphMask)) return true;
    return plainBlank(cell) && (look_ & backgroundMask) == (cell & backgroundMask) && !(look_ & underlineMask);
}

// The colours for writing `cell`: those set where they fit it, otherwise
// the change that changeLook works out (terminal_screen_looks.cpp).
inline void TermScreen::setLook(Cell cell, int row, int column) {
    if (!fits(cell)) changeLook(cell, row, column);
}

// The bytes of a cell's glyph: UTF-8, or where the terminal does not take
// it, the glyph itself below 80h and '?' for the rest.
inline std::size_t TermScreen::glyphInto(char* out, Cell k) const {
    char32_t g = glyphIn(k);
    if (utf8_) return pc::encodeUtf8(g, out);
    out[0] = static_cast<char>(g < 0x80 ? g : U'?');
    return 1;
}

// The code for n from a table of codes worked out once (makeCode).
inline const TermScreen::Code& TermScreen::tableCode(Code (&table)[tableSize], const std::string& capability, int n) {
    Code& c = table[n];
    if (!c.ready) makeCode(c, capability, n);
    return c;
}

inline void TermScreen::appendGlyph(std::string& s, Cell k) const {
    char32_t g = glyphIn(k);
    if (g < 0x80) {
        s += static_cast<char>(g);
        return;
    }
    char bytes[4];
    s.append(bytes, glyphInto(bytes, k));
}

}  // namespace host
