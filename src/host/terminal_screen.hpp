// Sending the emulated screen to a real terminal with few bytes.
//
// TermCodes holds what the terminal understands, read once from its terminfo
// entry. TermScreen keeps a copy of what the terminal shows, cell by cell,
// and brings it to the wanted screen: only changed cells, the cheapest cursor
// move to each, one combined colour change where the terminal takes one, an
// erase for a row's blank end, and a scroll of the terminal where the PC
// scrolled. Nothing is reset after an update: the next one goes on from the
// colours and the cursor the terminal has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal.hpp"

namespace host {

struct TermCodes {
    std::string enterScreen, leaveScreen;  // smcup, rmcup
    std::string clearScreen;               // clear: home, then erase everything
    std::string cursorTo;                  // cup (row, column), from 0
    std::string home;                      // home
    std::string columnTo, rowTo;           // hpa, vpa (optional)
    std::string right;                     // cuf (n) (optional)
    std::string carriageReturn = "\r";     // cr
    std::string eraseLineEnd;              // el (optional)
    std::string region;                    // csr (top, bottom) (optional)
    std::string scrollUp, scrollDown;      // ind, ri (optional)
    std::string hideCursor, showCursor;    // civis, cnorm (optional)
    std::string cursorShape, shapeReset;   // Ss (style), Se (optional)
    std::string bell = "\a";               // bel
    std::string wrapOff, wrapOn;           // rmam, smam (optional)
    std::string reset;                     // sgr0
    std::string bold, blink, underline, reverse;  // (optional)
    std::array<std::string, 16> foreground, background;  // setaf / setab expanded
    int colours = 0;                       // 16, 8, or 0 for none
    bool backColourErase = false;          // bce: erasing fills with the set background
    bool autoWrap = false, wrapGlitch = false;  // am, xenl
    // Every attribute and colour is one "ESC [ params m": the parameters of
    // several can go out in one sequence.
    bool combinedSgr = false;
    // The cursor is addressed as ESC [ row ; column H, so ESC [ row H
    // reaches the row's first column.
    bool ansiCursor = false;
    std::string boldParam, blinkParam, underlineParam, reverseParam;
    std::array<std::string, 16> foregroundParam, backgroundParam;
};

enum class TermLoad : std::uint8_t {
    ok,
    unknown,  // no terminfo entry of that name
    unable,   // the terminal cannot clear its screen or move the cursor to a cell
};

// The codes of the terminal type `term` (nullptr: TERM).
TermLoad loadTermCodes(const char* term, TermCodes& codes);

// Expands a parameterised capability.
std::string expand(const std::string& capability, int a, int b = 0);

class TermScreen {
public:
    TermScreen(const TermCodes& codes, bool utf8);

    // The screen of rows x columns at the top left of a terminal of
    // terminalRows x terminalColumns; everything it shows becomes unknown.
    void resize(int rows, int columns, int terminalRows, int terminalColumns);
    // Codes that switch the alternate screen on and the cursor off.
    void enter();
    // Clears the terminal in the colours of `blank`; from then on what it
    // shows is known again.
    void clear(const CellLook& blank);
    // Codes that put the terminal back as the shell had it.
    std::string leaveCodes() const;
    // The terminal's own scroll of rows top..bottom by `lines`, done to the
    // copy as well, so that rows that only moved are not sent again.
    void scroll(int top, int bottom, int lines, bool up);
    // The wanted screen, a cell at a time; `glyph` is the character to show.
    void want(int row, int column, char32_t glyph, const CellLook& look);
    void wantCursor(bool visible, int row, int column, bool underlineShape);
    // Brings the terminal to the wanted screen.
    void update();
    // Clears the terminal and writes one line of plain text at its top.
    void notice(const std::string& text);
    void ringBell() { out_ += codes_.bell; }

    // Bytes waiting to go to the terminal.
    std::string& output() { return out_; }

private:
    using Key = std::uint32_t;
    static constexpr Key unknown = ~Key{0};

    Key keyOf(char32_t glyph, const CellLook& look) const;
    Key& shownAt(int row, int column) { return shown_[index(row, column)]; }
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    }
    void updateRow(int row);
    bool erasable(Key wanted) const;
    Key erased() const;
    void writeCell(int row, int column);
    bool fits(Key cell) const;
    void setLook(Key cell, int row, int column);
    std::string lookCodes(Key to) const;
    void moveTo(int row, int column);
    std::string horizontal(int row, int fromColumn, int toColumn, bool& possible) const;
    bool lineFeedSafe(int fromRow, int toRow) const;
    void setRegion(int top, int bottom);
    void appendGlyph(std::string& s, Key key) const;

    const TermCodes& codes_;
    bool utf8_;
    bool skipCorner_ = false;     // writing the last cell would scroll the screen
    bool wrapOffNeeded_ = false;  // so automatic margins are switched off instead
    int rows_ = 0, columns_ = 0;
    int terminalRows_ = 0, terminalColumns_ = 0;
    std::vector<Key> shown_, wanted_;
    std::string out_;
    int cursorRow_ = -1, cursorColumn_ = -1;  // -1: not known
    Key look_ = unknown;                      // the colours set in the terminal
    int regionTop_ = -1, regionBottom_ = -1;  // -1: not known
    bool wantVisible_ = false, wantShape_ = false;
    int wantRow_ = 0, wantColumn_ = 0;
    int cursorShown_ = -1;                    // as the terminal has it; -1: not known
};

}  // namespace host
