// Sending the emulated screen to a real terminal with few bytes.
//
// TermScreen keeps a copy of what the terminal shows, cell by cell, and
// brings it to the wanted screen with the terminal's codes (TermCodes,
// terminal_codes.hpp): only changed cells, the cheapest cursor
// move to each, one combined colour change where the terminal takes one, an
// erase for a row's blank end, and a scroll of the terminal where the PC
// scrolled or where the wanted rows are rows it shows moved by a few. Nothing
// is reset after an update: the next one goes on from the colours and the
// cursor the terminal has.
//
// Its code is in four files, one concern each: the update and the screen's
// copies (terminal_screen.cpp), the cursor moves (terminal_screen_moves.cpp),
// the looks and the colour changes (terminal_screen_looks.cpp), and the
// scrolls (terminal_screen_scrolls.cpp); the cell's bits are laid out in
// terminal_screen_cell.hpp, which only they include.
//
// The work follows the change: TermScreen looks only at the rows whose
// wanted cells changed (or whose shown cells a scroll moved), the codes it
// sends for each move are worked out from the terminal's codes once, and
// nothing is allocated once the screen is laid out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/terminal.hpp"
#include "host/terminal/terminal_codes.hpp"

namespace host {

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
    // wanted as the PC blanks them, character 20h in fillAttr (-1: not
    // known, blanks on black), and are to be wanted again where they differ.
    // False when the rows or lines make no scroll (nothing moved).
    bool scroll(int top, int bottom, int lines, bool up, int fillAttr = -1);
    // The wanted screen, a cell at a time; `glyph` is the character to show.
    void want(int row, int column, char32_t glyph, const CellLook& look);
    // The wanted cells first..last of a row straight from video memory:
    // `cells` holds (character, attribute) byte pairs from column 0.
    void wantCells(int row, const std::uint8_t* cells, int first, int last);
    // The same for a whole row, as after a clear or at the first frame:
    // every cell set, and the row marked whole where any of them changed.
    void wantRow(int row, const std::uint8_t* cells);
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
    using Cell = std::uint32_t;  // its bits: terminal_screen_cell.hpp
    static constexpr Cell unknown = ~Cell{0};
    static constexpr int tableSize = 101;  // moves by 0..100 columns or rows

    Cell cellOf(char32_t glyph, const CellLook& look) const;
    // The cell of a character byte and an attribute byte of video memory.
    Cell cellOfBytes(std::uint8_t ch, std::uint8_t attr) const { return glyphCell_[ch] | looks_[blankGlyph_[ch]][attr]; }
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
    bool fits(Cell cell) const;
    void setLook(Cell cell, int row, int column);
    void changeLook(Cell cell, int row, int column);
    void appendLookCodes(Cell to);
    void buildLookCodes(Cell to);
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
    void makeCode(Code& code, const std::string& capability, int n);
    void fillTable(Code (&table)[tableSize], const std::string& capability);
    // Line feeds move straight down from fromRow to toRow only if none of
    // them would scroll: not at the scroll region's bottom, nor at the
    // screen's.
    bool lineFeedSafe(int fromRow, int toRow) const {
        if (regionBottom_ < 0) return false;
        for (int r = fromRow; r < toRow; ++r) {
            if (r == regionBottom_ || r == terminalRows_ - 1) return false;
        }
        return true;
    }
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
    // Colour changes as sent before, by the looks they went from and to: a
    // frame has few, and the same ones again and again (appendLookCodes).
    struct LookChange {
        Cell from = unknown, to = unknown;
        Code code;
    };
    static constexpr int lookChangesKept = 32;
    LookChange lookChanges_[lookChangesKept];
    int cursorRow_ = -1, cursorColumn_ = -1;  // -1: not known
    Cell look_ = unknown;                      // the colours set in the terminal
    int regionTop_ = -1, regionBottom_ = -1;  // -1: not known
    bool wantVisible_ = false, wantShape_ = false;
    int wantRow_ = 0, wantColumn_ = 0;
    int cursorShown_ = -1;                    // as the terminal has it; -1: not known
};

}  // namespace host
