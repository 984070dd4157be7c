// Sending the emulated screen to a real terminal with few bytes.
//
// TermCodes holds what the terminal understands, read once from its terminfo
// entry. TermScreen keeps a copy of what the terminal shows, cell by cell,
// and brings it to the wanted screen: only changed cells, the cheapest cursor
// move to each, one combined colour change where the terminal takes one, an
// erase for a row's blank end, and a scroll of the terminal where the PC
// scrolled or where the wanted rows are rows it shows moved by a few. Nothing
// is reset after an update: the next one goes on from the colours and the
// cursor the terminal has.
//
// The work follows the change: TermScreen looks only at the rows whose
// wanted cells changed (or whose shown cells a scroll moved), the codes it
// sends for each move are worked out from the terminal's codes once, and
// nothing is allocated once the screen is laid out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/terminal.hpp"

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
    std::string scrollUpBy, scrollDownBy;  // indn, rin (n) (optional)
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
    // The cursor is addressed as ESC [ row ; column H (from 1), so ESC [ row H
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

// Expands a parameterised capability with the parameters a and b as the
// terminfo library does, the whole parameter language of terminfo(5), into
// out; gives the length, at most room (a longer result is cut).
std::size_t expandInto(const std::string& capability, int a, int b, char* out, std::size_t room);
// The same as a string, for codes worked out once.
std::string expand(const std::string& capability, int a, int b = 0);

class TermScreen {
public:
    TermScreen(const TermCodes& codes, bool utf8);

    // How the bytes of video memory show: the glyph of each character byte
    // and the look of each attribute byte (set again when either changes).
    void setLooks(const char32_t (&glyphs)[256], const CellLook (&looks)[256]);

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
    // The wanted rows top..bottom moved by `lines`, as the PC moved them,
    // and the terminal's own scroll of them, done to the copy as well, so
    // that rows that only moved are not sent again. The rows it blanks are
    // to be wanted again.
    // False when the rows or lines make no scroll (nothing moved).
    // fillAttr: the attribute byte of the blanks that come in, or -1.
    bool scroll(int top, int bottom, int lines, bool up, int fillAttr = -1);
    // The wanted screen, a cell at a time; `glyph` is the character to show.
    void want(int row, int column, char32_t glyph, const CellLook& look);
    // The wanted cells first..last of a row straight from video memory:
    // `cells` holds (character, attribute) byte pairs from column 0.
    void wantCells(int row, const std::uint8_t* cells, int first, int last);
    void wantCursor(bool visible, int row, int column, bool underlineShape);
    // Brings the terminal to the wanted screen.
    void update();
    // Clears the terminal and writes one line of plain text at its top.
    void notice(const std::string& text);
    void ringBell() { out_ += codes_.bell; }

    // Bytes waiting to go to the terminal.
    std::string& output() { return out_; }

    // A code of a few bytes, worked out once or built on the stack.
    struct Code {
        static constexpr std::size_t room = 48;
        char bytes[room];
        std::size_t size = 0;
        bool ready = false;  // in a table: worked out already
        void set(const char* s, std::size_t n);
        bool add(const char* s, std::size_t n);  // false: no room
    };

private:
    using Cell = std::uint32_t;
    static constexpr Cell unknown = ~Cell{0};
    static constexpr int tableSize = 101;  // moves by 0..100 columns or rows

    Cell cellOf(char32_t glyph, const CellLook& look) const;
    // Where a screen row's cells are kept: a scroll moves the rows' places,
    // not their cells.
    static std::size_t place(const std::vector<int>& places, int row, int columns) {
        return static_cast<std::size_t>(places[static_cast<std::size_t>(row)]) * static_cast<std::size_t>(columns);
    }
    Cell* shownRow(int row) { return shown_.data() + place(shownPlace_, row, columns_); }
    const Cell* shownRow(int row) const { return shown_.data() + place(shownPlace_, row, columns_); }
    Cell* wantedRow(int row) { return wanted_.data() + place(wantedPlace_, row, columns_); }
    const Cell* wantedRow(int row) const { return wanted_.data() + place(wantedPlace_, row, columns_); }
    Cell& shownAt(int row, int column) { return shownRow(row)[column]; }
    void moveRows(std::vector<Cell>& cells, std::vector<int>& places, int top, int bottom, int lines, bool up, Cell fill);
    bool rowShown(int wantedRow, int shownRow) const;
    void markRows(int top, int bottom);
    void markSpan(int row, int first, int last);
    bool differs(int row) const;
    int differences(int row) const;
    int costInPlace(int row);
    void updateRow(int row);
    bool erasable(Cell wanted) const;
    Cell erased() const;
    void writeChanged(int row, int first, int end);
    void writeCell(int row, int column);
    // Whether a cell can be written with the colours set now: a blank needs
    // only the background (and no underline), anything else the whole look.
    bool fits(Cell cell) const {
        if (look_ == unknown || cell == unknown) return false;
        constexpr Cell glyph = (Cell{1} << 21) - 1, background = Cell{15} << 25, underline = Cell{1} << 31;
        if ((cell & ~glyph) == (look_ & ~glyph)) return true;
        bool plainBlank = (cell & glyph) == U' ' && !(cell & underline);
        return plainBlank && (look_ & background) == (cell & background) && !(look_ & underline);
    }
    void setLook(Cell cell, int row, int column);
    void appendLookCodes(Cell to);
    void moveTo(int row, int column);
    // A way along a row, worked out by its length before any byte is built.
    struct Along {
        enum Kind : std::uint8_t { none, stay, rewrite, right, crRewrite, crRight, column } kind;
        std::size_t size;
    };
    Along planAlong(int row, int fromColumn, int toColumn, std::size_t limit);
    std::size_t rewriteSize(int row, int from, int to, std::size_t limit) const;
    void appendAlong(Along::Kind kind, int row, int fromColumn, int toColumn);
    const Code& tableCode(Code (&table)[tableSize], const std::string& capability, int n);
    void fillTable(Code (&table)[tableSize], const std::string& capability);
    bool lineFeedSafe(int fromRow, int toRow) const;
    void setRegion(int top, int bottom);
    void appendGlyph(std::string& s, Cell cell) const;
    std::size_t glyphInto(char* out, Cell cell) const;
    void append(const Code& c) { out_.append(c.bytes, c.size); }
    void scrollTerminal(int top, int bottom, int lines, bool up, Cell blank);
    Cell erasedAs(Cell blank) const;
    void prepareErase(Cell blank);
    Cell incomingBlank(int top, int bottom, int lines, bool up) const;
    bool canScroll(bool up) const;
    void scrollToWanted();
    int fillCost(int row, Cell fill);
    int scrollGain(int top, int bottom, int lines, bool up, int beat);
    int scrollCost(int lines, bool up);

    const TermCodes& codes_;
    bool utf8_;
    bool skipCorner_ = false;     // writing the last cell would scroll the screen
    bool wrapOffNeeded_ = false;  // so automatic margins are switched off instead
    bool feedsFirst_ = false;     // a line feed and a carriage return are the shortest way down a row
    int rows_ = 0, columns_ = 0;
    int terminalRows_ = 0, terminalColumns_ = 0;
    std::vector<Cell> shown_, wanted_;
    std::vector<int> shownPlace_, wantedPlace_;  // per screen row: its row of cells
    // Per row, the columns where wanted or shown changed since the last
    // update; every other cell of the row shows what is wanted, but for
    // the corner a terminal that wraps at once leaves alone (writeCell).
    // A row with none is not looked at.
    struct Span {
        int first = 0x7FFF, last = -1;
        bool any() const { return first <= last; }
    };
    std::vector<Span> stale_;
    bool anyStale_ = false;            // one of them is set
    int staleTop_ = 0, staleBottom_ = -1;  // every row with a span lies between these
    std::vector<int> changedRows_;     // scratch of the update: rows that differ
    std::vector<Cell> shownFirst_;     // scratch of the update: the first cell of each row shown
    std::vector<int> nearRows_;        // scratch of the update: rows to look for a changed row in
    // Scratch of the update, per row: what bringing the row up to date
    // costs where it stands, and over erased cells of `fill`; -1 not known.
    struct RowCosts {
        int inPlace = -1;
        int filled = -1;
        Cell fill = 0;
    };
    std::vector<RowCosts> rowCosts_;
    bool costsKept_ = false;  // some are worked out
    std::string out_;
    // Video memory's bytes as parts of a cell as kept (setLooks).
    Cell glyphCell_[256] = {};
    bool blankGlyph_[256] = {};
    Cell textLook_[256] = {}, blankLook_[256] = {};
    Cell looks_[2][256] = {};  // [blank glyph][attribute]: textLook_ and blankLook_
    // Moves worked out once each: to a column or a row, right by n (when
    // the screen is made), scrolls by n (when first needed).
    Code columnTo_[tableSize], rowTo_[tableSize], right_[tableSize];
    Code scrollUpBy_[tableSize], scrollDownBy_[tableSize];
    int cursorRow_ = -1, cursorColumn_ = -1;  // -1: not known
    Cell look_ = unknown;                      // the colours set in the terminal
    int regionTop_ = -1, regionBottom_ = -1;  // -1: not known
    bool wantVisible_ = false, wantShape_ = false;
    int wantRow_ = 0, wantColumn_ = 0;
    int cursorShown_ = -1;                    // as the terminal has it; -1: not known
};

// How video memory shows in this terminal: the glyphs of the character
// bytes, the looks of the attribute bytes on this adapter with the blink
// switch as it is and the terminal's colours.
void setVideoLooks(TermScreen& screen, const char32_t (&glyphs)[256], pc::Adapter adapter, bool blinkEnabled,
                   int colours);

// Hands what changed in the PC's video memory since the last frame to the
// screen writer and brings the terminal up to date: the PC's scrolls of
// whole rows as the writer's scrolls, then the changed cells of each row,
// and the cursor; every cell when `whole` (a cleared or new screen, other
// looks). Clears the PC's record of changes.
void presentChanges(pc::Machine& machine, TermScreen& screen, bool whole);

}  // namespace host
