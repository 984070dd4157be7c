// The screen writer's update (see terminal_screen.hpp): the copies of what
// the terminal shows and what is wanted, laid out and marked, and the
// changed cells sent row by row.
//
// Entry points: resize, clear, notice, enter and leaveCodes (the screen's
// life); want, wantCells and wantCursor (the wanted screen); update, which
// first scrolls where that wins (terminal_screen_scrolls.cpp), then sends
// each marked row's changed cells (updateRow, writeChanged, writeCell),
// moving the cursor (terminal_screen_moves.cpp) and setting the colours
// (terminal_screen_looks.cpp) on the way.
#include "host/terminal/terminal_screen.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/terminal/terminal_codes.hpp"
#include "host/terminal/terminal_screen_cell.hpp"

namespace host {
namespace {

// Whether the four cells from `cells` on are all `value`, two at a load.
bool sameFour(const std::uint32_t* cells, std::uint32_t value) {
    std::uint64_t two = value | std::uint64_t{value} << 32, a, b;
    std::memcpy(&a, cells, sizeof a);
    std::memcpy(&b, cells + 2, sizeof b);
    return ((a ^ two) | (b ^ two)) == 0;
}

// Where the cells of `value` that end a row of n cells start (n: none),
// looked at four at a time.
int startOfEnd(const std::uint32_t* cells, int n, std::uint32_t value) {
    int c = n;
    while (c >= 4 && sameFour(cells + c - 4, value)) c -= 4;
    while (c > 0 && cells[c - 1] == value) --c;
    return c;
}

// How many of n cells are not `value`, four at a time where all are.
int countOthers(const std::uint32_t* cells, int n, std::uint32_t value) {
    int count = 0, c = 0;
    for (; c + 4 <= n; c += 4) {
        if (sameFour(cells + c, value)) continue;
        for (int i = 0; i < 4; ++i) count += cells[c + i] != value ? 1 : 0;
    }
    for (; c < n; ++c) count += cells[c] != value ? 1 : 0;
    return count;
}

// A gap of this many cells or fewer is crossed by writing it again.
constexpr int shortGap = 3;

}  // namespace

void TermScreen::Code::set(const char* s, std::size_t n) {
    size = std::min(n, room);
    std::memcpy(bytes, s, size);
}

bool TermScreen::Code::add(const char* s, std::size_t n) {
    if (size + n > room) return false;
    std::memcpy(bytes + size, s, n);
    size += n;
    return true;
}

TermScreen::TermScreen(const TermCodes& codes, bool utf8) : codes_(codes), utf8_(utf8) {
    skipCorner_ = codes_.autoWrap && !codes_.wrapGlitch && codes_.wrapOff.empty();
    wrapOffNeeded_ = codes_.autoWrap && !codes_.wrapGlitch && !codes_.wrapOff.empty();
    // A whole screen of 100 rows goes out without the buffer growing.
    out_.reserve(1u << 16);
    // The moves along a row and to a row, worked out now rather than on
    // the first key that needs each.
    if (!codes_.right.empty()) fillTable(right_, codes_.right);
    if (!codes_.columnTo.empty()) fillTable(columnTo_, codes_.columnTo);
    if (!codes_.rowTo.empty()) fillTable(rowTo_, codes_.rowTo);
    // An address takes four bytes at least (ESC [ row H).
    feedsFirst_ = codes_.ansiCursor && codes_.carriageReturn.size() == 1 &&
                  (codes_.columnTo.empty() || columnTo_[0].size > 1);
}

void TermScreen::resize(int rows, int columns, int terminalRows, int terminalColumns) {
    rows_ = rows;
    columns_ = columns;
    terminalRows_ = terminalRows;
    terminalColumns_ = terminalColumns;
    std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    shown_.resize(cells);
    wanted_.resize(cells);
    fillCells(shown_.data(), cells, unknown);
    fillCells(wanted_.data(), cells, unknown);
    shownPlace_.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) shownPlace_[static_cast<std::size_t>(r)] = r;
    wantedPlace_ = shownPlace_;
    stale_.assign(static_cast<std::size_t>(rows), Span{});
    staleTop_ = rows;
    staleBottom_ = -1;
    changedRows_.assign(static_cast<std::size_t>(rows), 0);
    shownFirst_.assign(static_cast<std::size_t>(rows), 0);
    nearRows_.assign(static_cast<std::size_t>(rows), 0);
    rowCosts_.assign(static_cast<std::size_t>(rows), RowCosts{});
    markRows(0, rows - 1);
    cursorRow_ = cursorColumn_ = -1;
    regionTop_ = regionBottom_ = -1;
    look_ = unknown;
}

void TermScreen::enter() {
    out_ += codes_.enterScreen;
    if (wrapOffNeeded_) out_ += codes_.wrapOff;
    out_ += codes_.hideCursor;
    cursorShown_ = 0;
}

std::string TermScreen::leaveCodes() const {
    std::string s = codes_.reset;
    if (!codes_.region.empty() && terminalRows_ > 0) s += withParameters(codes_.region, 0, terminalRows_ - 1);
    // Without a screen of its own to leave, the shell goes on below.
    if (codes_.leaveScreen.empty() && terminalRows_ > 0) s += withParameters(codes_.cursorTo, terminalRows_ - 1, 0) + codes_.eraseLineEnd;
    s += codes_.showCursor;
    s += codes_.shapeReset;
    if (wrapOffNeeded_) s += codes_.wrapOn;
    s += codes_.leaveScreen;
    return s;
}

void TermScreen::markRows(int top, int bottom) {
    for (int r = std::max(top, 0); r <= bottom && r < rows_; ++r) markSpan(r, 0, columns_ - 1);
}

void TermScreen::markSpan(int row, int first, int last) {
    Span& s = stale_[static_cast<std::size_t>(row)];
    s.first = std::min(s.first, first);
    s.last = std::max(s.last, last);
    rowCosts_[static_cast<std::size_t>(row)] = RowCosts{};
    staleTop_ = std::min(staleTop_, row);
    staleBottom_ = std::max(staleBottom_, row);
    anyStale_ = true;
}

// Clears the terminal in the colours of `blank` and takes its screen as
// known: every cell blank, the cursor at home, the scroll region whole.
void TermScreen::clear(const CellLook& blank) {
    regionTop_ = regionBottom_ = -1;
    setRegion(0, terminalRows_ - 1);
    Cell k = cellOf(U' ', blank);
    if (!fits(k)) {
        appendLookCodes(k);
        look_ = k;
    }
    out_ += codes_.clearScreen;
    fillCells(shown_.data(), shown_.size(), erased());
    markRows(0, rows_ - 1);
    cursorRow_ = cursorColumn_ = 0;
}

void TermScreen::notice(const std::string& text) {
    out_ += codes_.reset;
    out_ += codes_.hideCursor;
    out_ += codes_.clearScreen;
    out_ += text;
    cursorShown_ = 0;
    look_ = unknown;
    cursorRow_ = cursorColumn_ = -1;
    fillCells(shown_.data(), shown_.size(), unknown);
    markRows(0, rows_ - 1);
}

void TermScreen::want(int row, int column, char32_t glyph, const CellLook& look) {
    Cell k = cellOf(glyph, look);
    Cell& w = wantedRow(row)[column];
    if (w == k) return;
    w = k;
    markSpan(row, column, column);
}

void TermScreen::wantCells(int row, const std::uint8_t* cells, int first, int last) {
    Cell* w = wantedRow(row);
    // A cell is its glyph and the look of its attribute as a blank or as text.
    auto cellAt = [&](int c) { return cellOfBytes(cells[2 * c], cells[2 * c + 1]); };
    int c = first;
    while (c <= last && w[c] == cellAt(c)) ++c;
    if (c > last) return;
    int from = c, to = c;
    for (; c <= last; ++c) {
        Cell k = cellAt(c);
        if (w[c] == k) continue;
        w[c] = k;
        to = c;
    }
    markSpan(row, from, to);
}

// Four cells at a time, without a comparison per cell: what any of them
// changed is gathered, and the row marked whole once. Four whose bytes are
// the four before's (a run of blanks) are those cells again, without their
// parts looked up.
void TermScreen::wantRow(int row, const std::uint8_t* cells) {
    Cell* w = wantedRow(row);
    Cell changed = 0, four[4] = {};
    std::uint64_t seen = 0;
    int c = 0;
    for (; c + 4 <= columns_; c += 4) {
        std::uint64_t bytes;
        std::memcpy(&bytes, cells + 2 * c, sizeof bytes);
        if (c == 0 || bytes != seen) {
            for (int i = 0; i < 4; ++i) four[i] = cellOfBytes(cells[2 * (c + i)], cells[2 * (c + i) + 1]);
            seen = bytes;
        }
        for (int i = 0; i < 4; ++i) {
            changed |= w[c + i] ^ four[i];
            w[c + i] = four[i];
        }
    }
    for (; c < columns_; ++c) {
        Cell k = cellOfBytes(cells[2 * c], cells[2 * c + 1]);
        changed |= w[c] ^ k;
        w[c] = k;
    }
    if (changed != 0) markSpan(row, 0, columns_ - 1);
}

void TermScreen::wantCursor(bool visible, int row, int column, bool underlineShape) {
    wantVisible_ = visible;
    wantRow_ = std::clamp(row, 0, rows_ - 1);
    wantColumn_ = std::clamp(column, 0, columns_ - 1);
    wantShape_ = underlineShape;
}

void TermScreen::update() {
    if (anyStale_) {
        scrollToWanted();
        for (int row = staleTop_; row <= staleBottom_; ++row) {
            auto r = static_cast<std::size_t>(row);
            // A row whose span holds no difference sends nothing.
            if (stale_[r].any()) updateRow(row);
            stale_[r] = Span{};
        }
        if (costsKept_) std::fill(rowCosts_.begin(), rowCosts_.end(), RowCosts{});
        costsKept_ = false;
        anyStale_ = false;
        staleTop_ = rows_;
        staleBottom_ = -1;
    }
    if (wantVisible_) {
        moveTo(wantRow_, wantColumn_);
        if (cursorShown_ != 1) {
            if (wantShape_ && !codes_.cursorShape.empty()) {
                char code[Code::room];
                out_.append(code, withParametersInto(codes_.cursorShape, 3, 0, code, sizeof code));
            }
            out_ += codes_.showCursor;
            cursorShown_ = 1;
        }
    } else if (cursorShown_ != 0) {
        out_ += codes_.hideCursor;
        cursorShown_ = 0;
    }
}

// A row's changed cells go out left to right; a blank end of the row that
// has several changed cells is erased in one go instead. Only the cells of
// the row's span can differ (and the corner, which is never written).
void TermScreen::updateRow(int row) {
    const Cell* wanted = wantedRow(row);
    const Cell* shown = shownRow(row);
    const Span span = stale_[static_cast<std::size_t>(row)];
    int tail = columns_;
    Cell last = wanted[columns_ - 1];
    // An erase reaches the terminal's last column: in a wider terminal only
    // a black end, the colour the cells beyond the screen were cleared in.
    bool beyondStaysBlack = columns_ == terminalColumns_ || bgOf(last) == 0;
    // The changed cells in the blank end are cells of the span: a span of
    // fewer than three (and the corner) has too few to be worth an erase.
    bool fewChanged = span.last - span.first + 1 + (skipCorner_ ? 1 : 0) < 3;
    int changedInTail = 0;
    if (!fewChanged && erasable(last) && beyondStaysBlack) {
        tail = startOfEnd(wanted, columns_, last);
        // Outside the span, and but for the corner, what is shown is what is wanted there.
        changedInTail = countOthers(shown + tail, columns_ - tail, last);
    }
    int end = changedInTail >= 3 ? tail : columns_;
    // A blank end with no change in it holds nothing to write.
    int stop = changedInTail == 0 ? tail : end;
    writeChanged(row, span.first, std::min(stop, span.last + 1));
    if (end == columns_) return;
    moveTo(row, tail);
    setLook(last, row, columns_ - 1);
    out_ += codes_.eraseLineEnd;
    for (int c = tail; c < columns_; ++c) shownAt(row, c) = last;
}

// The changed cells of a row from column `first` up to `end`, left to
// right. A cell that follows the one just written, in the colours set, or
// a gap of a few cells shown in them (writing the gap again is then the
// shortest move: any code takes more bytes), goes straight into one run of
// bytes; any other takes a move, and perhaps colours, first (writeCell).
void TermScreen::writeChanged(int row, int first, int end) {
    const Cell* wanted = wantedRow(row);
    Cell* shown = shownRow(row);
    char run[8 * pc::screenColumns];  // 4 bytes a cell at most, and the gaps
    std::size_t size = 0;
    for (int c = first; c < end; ++c) {
        Cell k = wanted[c];
        if (shown[c] == k) continue;
        int gap = c - cursorColumn_;
        bool straight = row == cursorRow_ && cursorColumn_ >= 0 && gap >= 0 && gap <= shortGap &&
                        c + 1 < terminalColumns_ && fits(k);
        for (int g = cursorColumn_; straight && gap > 0 && g < c; ++g)
            straight = fits(shown[g]) && glyphIn(shown[g]) < 0x80;
        // The start of the row below in the colours set: a line feed and a
        // carriage return, as moveTo would send, and on in the same run.
        bool below = !straight && c == 0 && feedsFirst_ && cursorRow_ >= 0 && row == cursorRow_ + 1 &&
                     terminalColumns_ > 1 && fits(k) && lineFeedSafe(cursorRow_, row);
        if (!straight && !below) {
            out_.append(run, size);
            size = 0;
            writeCell(row, c);
            continue;
        }
        if (below) {
            run[size++] = '\n';
            if (cursorColumn_ != 0) run[size++] = codes_.carriageReturn[0];
            cursorRow_ = row;
            cursorColumn_ = 0;
        }
        for (int g = cursorColumn_; g < c; ++g) run[size++] = static_cast<char>(glyphIn(shown[g]));
        size += glyphInto(run + size, k);
        shown[c] = k;
        // The changed cells right after it that fit the colours set follow at
        // once: those in just these colours, and plain blanks on the same
        // background (as fits says).
        const Cell set = look_ & ~glyphMask;
        const Cell blank = look_ & underlineMask ? unknown : (look_ & backgroundMask) | U' ';
        int stop = std::min(end, terminalColumns_ - 1);
        while (c + 1 < stop && ((wanted[c + 1] & ~glyphMask) == set || wanted[c + 1] == blank) &&
               shown[c + 1] != wanted[c + 1] && wanted[c + 1] != unknown) {
            k = wanted[++c];
            char32_t g = glyphIn(k);
            if (g < 0x80) run[size++] = static_cast<char>(g);
            else size += glyphInto(run + size, k);
            shown[c] = k;
        }
        cursorColumn_ = c + 1;
    }
    out_.append(run, size);
}

void TermScreen::writeCell(int row, int column) {
    bool lastColumn = column == terminalColumns_ - 1;
    if (skipCorner_ && lastColumn) {
        // Writing the last column moves on to the next row at once: on the
        // screen's last row that scrolls the screen, so that cell is left
        // alone; at the bottom of a smaller scroll region it would scroll
        // the region, so the region is made whole first.
        if (row == terminalRows_ - 1) return;
        if (row == regionBottom_) setRegion(0, terminalRows_ - 1);
    }
    Cell k = wantedRow(row)[column];
    moveTo(row, column);
    setLook(k, row, column);
    appendGlyph(out_, k);
    shownAt(row, column) = k;
    ++cursorColumn_;
    if (lastColumn) {
        cursorColumn_ = -1;  // waiting at the margin, or wrapped
        if (skipCorner_) cursorRow_ = -1;
    }
}

}  // namespace host
