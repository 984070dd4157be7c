// A small terminal for tests: it carries out the codes that the screen
// writer sends (cursor moves, erases, the scroll region, scrolls, colours,
// automatic margins) the way an xterm-like terminal does, so that a test can
// compare what it shows with what was wanted. Codes it does not know are
// collected, so that a test notices them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/terminal.hpp"

namespace vt {

// A default cell is a blank in the terminal's own colours. The pen is kept as a Cell too, but its
// glyph is not used, because print puts in the glyph being written.
struct Cell {
    char32_t glyph = U' ';
    int fg = -1, bg = -1;  // -1: the terminal's own colour
    bool bold = false, blink = false, underline = false, reverse = false;
};

// Rows and columns count from 0 here, while the codes count from 1. Every row and column handed to
// at must lie on the screen, as nothing checks it.
class Terminal {
public:
    // With backColourErase, erased cells take the pen's background. With wrapGlitch, a glyph in
    // the last column leaves the cursor there and the wrap waits for the next glyph; without it
    // the cursor wraps at once.
    Terminal(int rows, int columns, bool backColourErase, bool wrapGlitch)
        : rows_(rows), columns_(columns), bce_(backColourErase), xenl_(wrapGlitch),
          cells_(static_cast<std::size_t>(rows * columns)), bottom_(rows - 1) {}

    // Each step returns the index after what it consumed. The screen, pen and modes last from call
    // to call, but a half-read code does not, so a code must lie whole within one call.
    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
    }

    const Cell& at(int row, int column) const { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }
    int row() const { return row_; }
    int column() const { return column_; }
    bool cursorVisible() const { return cursorVisible_; }
    int bells() const { return bells_; }
    const std::string& unknownCodes() const { return unknown_; }

private:
    Cell& cell(int row, int column) { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }

    // Only the background is taken from the pen, so an erased cell never carries its bold, blink,
    // underline or reverse.
    Cell erased() const {
        Cell c;
        if (bce_) c.bg = pen_.bg;
        return c;
    }

    // Rows are copied from the top down, so each one is read before it is overwritten. Both bounds
    // are inclusive.
    void scrollUp(int top, int bottom) {
        for (int r = top; r < bottom; ++r)
            for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r + 1, c);
        for (int c = 0; c < columns_; ++c) cell(bottom, c) = erased();
    }
    void scrollDown(int top, int bottom) {
        // Here the copying must start at the bottom; from the top, the first row would be repeated
        // all the way down.
        for (int r = bottom; r > top; --r)
            for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r - 1, c);
        for (int c = 0; c < columns_; ++c) cell(top, c) = erased();
    }
    // The column stays as it is. Only the region's bottom row scrolls; a cursor below the region
    // moves down until the last screen row and then stays.
    void lineFeed() {
        wrapPending_ = false;
        if (row_ == bottom_) scrollUp(top_, bottom_);
        else if (row_ < rows_ - 1) ++row_;
    }

    void print(char32_t g) {
        // On 80 columns the 80th glyph leaves column_ at 79 with the wrap pending, and the 81st
        // first moves to column 0 of the next row. Filling the bottom right cell therefore does
        // not scroll by itself.
        if (wrapPending_ && autoWrap_) {
            column_ = 0;
            lineFeed();
        }
        wrapPending_ = false;
        Cell c = pen_;
        c.glyph = g;
        cell(row_, column_) = c;
        if (column_ < columns_ - 1) ++column_;
        else if (autoWrap_ && xenl_) wrapPending_ = true;
        else if (autoWrap_) {
            column_ = 0;
            lineFeed();
        }
    }

    std::size_t step(const std::string& s, std::size_t i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b == 0x1B) return escape(s, i);
        switch (b) {
            case '\r': column_ = 0; wrapPending_ = false; return i + 1;
            case '\n': lineFeed(); return i + 1;
            case '\a': ++bells_; return i + 1;
            case '\b': column_ = std::max(0, column_ - 1); wrapPending_ = false; return i + 1;
            case 0x0F: return i + 1;  // shift in: the normal character set
            default: break;
        }
        if (b < 0x20) {
            unknown_ += "^" + std::to_string(b) + " ";
            return i + 1;
        }
        char32_t g = b;
        std::size_t n = 1;
        // The lead byte gives the sequence length and the top bits, and each following byte adds
        // six. E2 94 80 starts as 2, becomes 0x94, then 0x2500.
        if (b >= 0xF0) { g = b & 0x07; n = 4; }
        else if (b >= 0xE0) { g = b & 0x0F; n = 3; }
        else if (b >= 0xC0) { g = b & 0x1F; n = 2; }
        for (std::size_t k = 1; k < n && i + k < s.size(); ++k) g = g << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        print(g);
        return i + n;
    }

    std::size_t escape(const std::string& s, std::size_t i) {
        if (i + 1 >= s.size()) return i + 1;
        char kind = s[i + 1];
        if (kind == '[') return control(s, i + 2);
        if (kind == 'M') {
            wrapPending_ = false;
            // The mirror of lineFeed: at the region's top row the region scrolls down, elsewhere
            // the cursor goes up, stopping at row 0.
            if (row_ == top_) scrollDown(top_, bottom_);
            else if (row_ > 0) --row_;
            return i + 2;
        }
        if (kind == '(') return i + 3;              // character set choice
        if (kind == '=' || kind == '>') return i + 2;  // keypad modes
        unknown_ += std::string("ESC ") + kind + " ";
        return i + 2;
    }

    std::size_t control(const std::string& s, std::size_t i) {
        bool privateMode = i < s.size() && s[i] == '?';
        if (privateMode) ++i;
        std::vector<int> p;
        // -1 marks a parameter that was left out, so that it can be told from a 0 that was sent.
        int value = -1;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
            if (s[i] == ';') {
                p.push_back(value);
                value = -1;
            } else {
                value = (value < 0 ? 0 : value * 10) + (s[i] - '0');
            }
            ++i;
        }
        // The last parameter has no semicolon after it, so it is added here. The list is thus
        // never empty: a bare "m" gives {-1}, which colours takes as a reset.
        p.push_back(value);
        while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;  // intermediate bytes
        if (i >= s.size()) return i;
        char final = s[i];
        // An omitted parameter gets the default but a 0 that was sent stays 0, which is why C, S
        // and T also raise their count to at least 1.
        auto arg = [&](std::size_t k, int dflt) { return k < p.size() && p[k] >= 0 ? p[k] : dflt; };
        // A colour change between the last column's glyph and the next one keeps the pending wrap;
        // any other control sequence drops it.
        wrapPending_ = wrapPending_ && final == 'm';
        switch (final) {
            case 'H':
                row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
                column_ = std::clamp(arg(1, 1) - 1, 0, columns_ - 1);
                break;
            case 'd': row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1); break;
            case 'G': column_ = std::clamp(arg(0, 1) - 1, 0, columns_ - 1); break;
            case 'C': column_ = std::min(columns_ - 1, column_ + std::max(1, arg(0, 1))); break;
            case 'K': eraseLine(arg(0, 0)); break;
            case 'S':  // scroll the region up or down by n, the cursor staying
                for (int n = std::max(1, arg(0, 1)); n > 0; --n) scrollUp(top_, bottom_);
                break;
            case 'T':
                for (int n = std::max(1, arg(0, 1)); n > 0; --n) scrollDown(top_, bottom_);
                break;
            case 'J': eraseScreen(arg(0, 0)); break;
            case 'r':
                // The region is kept as inclusive rows from 0, so "2;24" becomes 1 to 23. Setting
                // it also sends the cursor to the top left.
                top_ = arg(0, 1) - 1;
                bottom_ = arg(1, rows_) - 1;
                row_ = column_ = 0;
                break;
            case 'm': colours(p); break;
            case 'h':
            case 'l':
                if (privateMode) mode(arg(0, 0), final == 'h');
                else if (arg(0, 0) != 34) unknown_ += "CSI " + std::to_string(arg(0, 0)) + final + " ";  // 34: cursor style
                break;
            case 't': break;  // window title kept or given back
            case 'q': break;  // the cursor's shape
            case 'c':         // the cursor's shape on the Linux console
                if (!privateMode) unknown_ += "CSI c ";
                break;
            default: unknown_ += std::string("CSI ") + final + " "; break;
        }
        return i + 1;
    }

    void mode(int n, bool on) {
        // The four numbers in the last test are accepted without any effect on the screen.
        if (n == 25) cursorVisible_ = on;
        else if (n == 7) autoWrap_ = on;
        else if (n != 1049 && n != 1007 && n != 1 && n != 12) unknown_ += "mode " + std::to_string(n) + " ";
    }

    void eraseLine(int how) {
        // 0 erases from the cursor to the line's end, 1 from its start through the cursor,
        // anything else the whole line. The cursor stays put.
        int from = how == 0 ? column_ : 0, to = how == 1 ? column_ : columns_ - 1;
        for (int c = from; c <= to; ++c) cell(row_, c) = erased();
    }

    void eraseScreen(int how) {
        if (how == 0) {
            eraseLine(0);
            for (int r = row_ + 1; r < rows_; ++r)
                for (int c = 0; c < columns_; ++c) cell(r, c) = erased();
        } else if (how == 2) {
            std::fill(cells_.begin(), cells_.end(), erased());
        } else {
            unknown_ += "erase " + std::to_string(how) + " ";
        }
    }

    void colours(const std::vector<int>& p) {
        for (int v : p) {
            // Both 0 and an omitted parameter reset the whole pen. Later parameters add to it, so
            // "0;1;94" gives bold with foreground 12 (94 - 90 + 8).
            if (v <= 0) pen_ = Cell{};
            else if (v == 1) pen_.bold = true;
            else if (v == 4) pen_.underline = true;
            else if (v == 5) pen_.blink = true;
            else if (v == 7) pen_.reverse = true;
            else if (v == 10) continue;  // the first font
            else if (v >= 30 && v <= 37) pen_.fg = v - 30;
            else if (v >= 40 && v <= 47) pen_.bg = v - 40;
            else if (v >= 90 && v <= 97) pen_.fg = v - 90 + 8;
            else if (v >= 100 && v <= 107) pen_.bg = v - 100 + 8;
            else unknown_ += "SGR " + std::to_string(v) + " ";
        }
    }

    int rows_, columns_;
    bool bce_, xenl_;
    std::vector<Cell> cells_;
    Cell pen_;
    int row_ = 0, column_ = 0;
    bool wrapPending_ = false, autoWrap_ = true, cursorVisible_ = true;
    // First and last row of the scroll region, both inclusive; at the start it is the whole
    // screen.
    int top_ = 0, bottom_;
    int bells_ = 0;
    std::string unknown_;
};

// Whether a cell shows the wanted glyph in the wanted look: the glyph, the
// background, and for anything but a blank the foreground and attributes.
// Without colours a light background is reverse video.
inline bool shows(const Cell& got, char32_t glyph, const host::CellLook& look, int colours) {
    // An underlined blank still shows its foreground through the line, so it is compared in full.
    bool blank = glyph == U' ' && !look.underline;
    bool same = got.glyph == glyph && got.underline == look.underline;
    if (colours > 0) {
        same = same && got.bg == look.bg && !got.reverse;
        if (!blank) same = same && got.fg == look.fg && got.bold == look.bold && got.blink == look.blink;
    } else {
        // Any background other than 0 must appear as reverse video; the colour numbers themselves
        // are not compared.
        same = same && got.reverse == (look.bg != 0);
        if (!blank) same = same && got.bold == look.bold && got.blink == look.blink;
    }
    return same;
}

}  // namespace vt
