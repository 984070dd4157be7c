// The screen writer's scrolls (see terminal_screen.hpp): the PC's scrolls
// followed by the terminal's own, and a frame that is the screen shown
// moved by a few rows found and sent as one scroll.
//
// Entry points: scroll, a scroll of the PC's done to the wanted copy and,
// where it can, to the terminal; scrollToWanted, the search the update
// starts with, which weighs each shift it finds (scrollGain) by what the
// rows cost where they stand; and setRegion, the scroll region, which the
// update makes whole before a write at the bottom of a smaller one.
#include "host/terminal/terminal_screen.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/terminal/terminal_codes.hpp"
#include "host/terminal/terminal_screen_cell.hpp"
#include "pc/adapter.hpp"
#include "pc/video_bios.hpp"

namespace host {
namespace {

// The bytes of moving to a row, roughly: part of the cost of writing one.
constexpr int rowOverhead = 4;
// A scroll is only worth its codes when it saves at least this much more.
constexpr int scrollMargin = 8;
// Places a changed row is looked for among the rows shown: a row of text
// that repeats, found in many places, is not worth trying everywhere.
constexpr int maxShiftsTried = 4;

// Entries top..bottom of a table of rows moved by `lines`, those pushed out
// at one end coming in at the other (a rotation, done with two copies).
template <typename T>
void turnRound(T* rows, int top, int bottom, int lines, bool up) {
    alignas(T) unsigned char room[sizeof(T) * pc::maxRows];  // no constructor runs for the rows set aside
    T* out = reinterpret_cast<T*>(room);
    auto n = static_cast<std::size_t>(lines), kept = static_cast<std::size_t>(bottom - top + 1 - lines);
    T* first = rows + top;
    // By one row, the commonest (a line up or down): the row set aside copied as one.
    if (n == 1) {
        alignas(T) unsigned char one[sizeof(T)];
        std::memcpy(one, up ? first : first + kept, sizeof(T));
        std::memmove(up ? first : first + 1, up ? first + 1 : first, kept * sizeof(T));
        std::memcpy(up ? first + kept : first, one, sizeof(T));
        return;
    }
    if (up) {
        std::memcpy(out, first, n * sizeof(T));
        std::memmove(first, first + n, kept * sizeof(T));
        std::memcpy(first + kept, out, n * sizeof(T));
    } else {
        std::memcpy(out, first + kept, n * sizeof(T));
        std::memmove(first + n, first, kept * sizeof(T));
        std::memcpy(first, out, n * sizeof(T));
    }
}

}  // namespace

void TermScreen::setRegion(int top, int bottom) {
    if (top == regionTop_ && bottom == regionBottom_) return;
    char code[Code::room];
    out_.append(code, withParametersInto(codes_.region, top, bottom, code, sizeof code));
    regionTop_ = top;
    regionBottom_ = bottom;
    cursorRow_ = cursorColumn_ = -1;  // where the cursor goes is up to the terminal
}

bool TermScreen::canScroll(bool up) const {
    return !codes_.region.empty() && !(up ? codes_.scrollUp : codes_.scrollDown).empty();
}

bool TermScreen::scroll(int top, int bottom, int lines, bool up, int fillAttr) {
    if (top < 0 || bottom >= rows_ || top > bottom) return false;
    if (lines <= 0 || lines > bottom - top) return false;
    Cell blank = fillAttr >= 0 ? cellOfBytes(' ', static_cast<std::uint8_t>(fillAttr)) : cellOf(U' ', CellLook{7, 0});
    moveRows(wanted_, wantedPlace_, top, bottom, lines, up, blank);
    // The marks of rows not yet brought up to date move with the rows.
    turnRound(stale_.data(), top, bottom, lines, up);
    // Those pushed out at one end come in at the other, and are marked or
    // cleared below.
    pc::rowsAfterScroll(staleTop_, staleBottom_, top, bottom, lines, up);
    if (staleBottom_ < 0) staleTop_ = rows_;
    // Without a way to scroll, the terminal keeps what it shows, and the
    // update sends the rows that moved as changed cells.
    bool scrolls = canScroll(up);
    if (scrolls) scrollTerminal(top, bottom, lines, up, fillAttr >= 0 ? blankLook_[fillAttr & 0xFF] : unknown);
    else markRows(top, bottom);
    // The rows that come in are to be brought up to date, unless the
    // terminal erased them to the very blanks they are wanted as.
    int first = up ? bottom + 1 - lines : top;
    if (!scrolls || erased() != blank) {
        markRows(first, first + lines - 1);
    } else {
        for (int r = first; r < first + lines; ++r) stale_[static_cast<std::size_t>(r)] = Span{};
    }
    return true;
}

// The cheapest codes that scroll the region by `lines` with the cursor on
// its bottom (up) or top (down) row: the one-row scroll again and again, or
// the scroll by n where the terminal has it.
int TermScreen::scrollCost(int lines, bool up) {
    const std::string& step = up ? codes_.scrollUp : codes_.scrollDown;
    int repeated = static_cast<int>(step.size()) * lines;
    const std::string& by = up ? codes_.scrollUpBy : codes_.scrollDownBy;
    if (by.empty() || lines >= tableSize) return repeated;
    int once = static_cast<int>(tableCode(up ? scrollUpBy_ : scrollDownBy_, by, lines).size);
    return std::min(repeated, once);
}

// The terminal's rows top..bottom scrolled, and the copy of what it shows
// with them; the rows that come in are erased, as `blank` where the
// terminal can (unknown: in whatever colours are set). The caller marks the
// rows to look at again.
void TermScreen::scrollTerminal(int top, int bottom, int lines, bool up, Cell blank) {
    setRegion(top, bottom);
    prepareErase(blank);
    int from = cursorColumn_ >= 0 ? cursorColumn_ : 0;
    moveTo(up ? bottom : top, cursorRow_ == (up ? bottom : top) ? from : 0);
    const std::string& step = up ? codes_.scrollUp : codes_.scrollDown;
    if (scrollCost(lines, up) < static_cast<int>(step.size()) * lines) {
        append(tableCode(up ? scrollUpBy_ : scrollDownBy_, up ? codes_.scrollUpBy : codes_.scrollDownBy, lines));
    } else {
        for (int i = 0; i < lines; ++i) out_ += step;
    }
    moveRows(shown_, shownPlace_, top, bottom, lines, up, erased());
}

// Rows top..bottom moved by `lines` in one copy of the screen: their places
// turn round, and the rows that come in are filled.
void TermScreen::moveRows(std::vector<Cell>& cells, std::vector<int>& places, int top, int bottom, int lines, bool up,
                          Cell fill) {
    turnRound(places.data(), top, bottom, lines, up);
    int first = up ? bottom + 1 - lines : top;
    for (int r = first; r < first + lines; ++r) {
        Cell* row = cells.data() + place(places, r, columns_);
        fillCells(row, static_cast<std::size_t>(columns_), fill);
    }
}

// A loop of its own rather than memcmp, which some C libraries compare
// byte by byte.
bool TermScreen::rowShown(int wanted, int shown) const {
    const Cell* w = wantedRow(wanted);
    const Cell* s = shownRow(shown);
    int c = 0;
    for (; c + 4 <= columns_; c += 4) {
        if (((w[c] ^ s[c]) | (w[c + 1] ^ s[c + 1]) | (w[c + 2] ^ s[c + 2]) | (w[c + 3] ^ s[c + 3])) != 0) return false;
    }
    for (; c < columns_; ++c) {
        if (w[c] != s[c]) return false;
    }
    return true;
}

// Whether wanted and shown row differ, in its span or at the corner.
bool TermScreen::differs(int row) const {
    const Span& s = stale_[static_cast<std::size_t>(row)];
    const Cell* w = wantedRow(row);
    const Cell* shown = shownRow(row);
    for (int c = s.first; c <= s.last; ++c) {
        if (w[c] != shown[c]) return true;
    }
    int corner = terminalColumns_ - 1;
    return skipCorner_ && row == terminalRows_ - 1 && corner < columns_ && (corner < s.first || corner > s.last) &&
           w[corner] != shown[corner];
}

// The cells where wanted and shown row differ: those of its span, and the
// corner outside it.
int TermScreen::differences(int row) const {
    const Span& s = stale_[static_cast<std::size_t>(row)];
    const Cell* w = wantedRow(row);
    const Cell* shown = shownRow(row);
    int n = 0;
    for (int c = s.first; c <= s.last; ++c) n += w[c] != shown[c] ? 1 : 0;
    int corner = terminalColumns_ - 1;
    if (skipCorner_ && row == terminalRows_ - 1 && corner < columns_ && (corner < s.first || corner > s.last))
        n += w[corner] != shown[corner] ? 1 : 0;
    return n;
}

// What bringing a shown row to a wanted one costs, roughly in bytes: a move
// and each cell that differs; worked out once an update for the rows where
// they stand. A row of cells not known counts whole.
int TermScreen::costInPlace(int row) {
    int& cost = rowCosts_[static_cast<std::size_t>(row)].inPlace;
    costsKept_ = true;
    if (cost < 0) {
        int cells = differences(row);
        cost = cells > 0 ? cells + rowOverhead : 0;
    }
    return cost;
}

int TermScreen::fillCost(int row, Cell fill) {
    RowCosts& costs = rowCosts_[static_cast<std::size_t>(row)];
    costsKept_ = true;
    if (costs.filled < 0 || costs.fill != fill) {
        const Cell* wanted = wantedRow(row);
        int cells = 0;
        for (int c = 0; c < columns_; ++c) cells += wanted[c] != fill ? 1 : 0;
        costs.filled = cells > 0 ? cells + rowOverhead : 0;
        costs.fill = fill;
    }
    return costs.filled;
}

// What a scroll of rows top..bottom by `lines` saves: the cost of the rows as
// they stand, less that of the rows it brings in (erased, to be written) and
// that of its codes. The rows it moves are in place afterwards. A scroll
// that cannot save more than `beat` is given up as soon as that is clear
// (with a figure of at most beat): first on the least each row that comes
// in costs, a move and one cell unless it starts and ends blank.
int TermScreen::scrollGain(int top, int bottom, int lines, bool up, int beat) {
    int gain = -scrollCost(lines, up) - 2 * rowOverhead;
    for (int r = top; r <= bottom; ++r) gain += costInPlace(r);
    int first = up ? bottom + 1 - lines : top;
    Cell fill = erasedAs(incomingBlank(top, bottom, lines, up));
    if (fill != erased()) gain -= rowOverhead;
    int least = gain;
    for (int r = first; r < first + lines && least > beat; ++r) {
        const Cell* w = wantedRow(r);
        least -= w[0] != fill || w[columns_ - 1] != fill ? rowOverhead + 1 : 0;
    }
    if (least <= beat) return least;
    for (int r = first; r < first + lines && gain > beat; ++r) gain -= fillCost(r, fill);
    return gain;
}

// The blank the rows a scroll brings in want: the end of the first of them.
TermScreen::Cell TermScreen::incomingBlank(int top, int bottom, int lines, bool up) const {
    int first = up ? bottom + 1 - lines : top;
    Cell k = wantedRow(first)[columns_ - 1];
    return plainBlank(k) ? k : unknown;
}

// A frame whose rows are rows the terminal shows, moved up or down by a few
// (the last page clamped to the end, a jump a few lines on), goes out as a
// terminal scroll and the rows that come in. The rows that changed are
// looked up among those shown a few rows away; for each shift found, the
// run of rows that it would bring into place is weighed (scrollGain), and
// the best one is done.
void TermScreen::scrollToWanted() {
    if (codes_.region.empty() || staleBottom_ - staleTop_ < 2 ||
        std::count_if(stale_.begin() + staleTop_, stale_.begin() + staleBottom_ + 1, [](const Span& s) { return s.any(); }) < 3)
        return;
    std::size_t changed = 0;
    for (int r = staleTop_; r <= staleBottom_; ++r) {
        if (stale_[static_cast<std::size_t>(r)].any() && differs(r)) changedRows_[changed++] = r;
    }
    if (changed < 3) return;
    int bestGain = scrollMargin, bestTop = 0, bestBottom = 0, bestLines = 0;
    bool bestUp = false;
    const std::size_t samples[] = {0, changed / 2, changed - 1};
    const bool scrolls[] = {canScroll(true), canScroll(false)};
    // The first cell of each row shown: a row that starts otherwise is not the one.
    for (int r = 0; r < rows_; ++r) shownFirst_[static_cast<std::size_t>(r)] = shownRow(r)[0];
    for (std::size_t sample : samples) {
        int s = changedRows_[sample];
        // A row of one cell repeated (a blank one) is found anywhere.
        const Cell* w = wantedRow(s);
        if (std::all_of(w, w + columns_, [&](Cell k) { return k == w[0]; })) continue;
        // The shown rows that start as it does, nearest first, those below
        // it before those above at the same distance: the order the shifts
        // are tried in.
        std::size_t candidates = 0;
        for (int r = 0; r < rows_; ++r) {
            if (r == s || shownFirst_[static_cast<std::size_t>(r)] != w[0]) continue;
            std::size_t at = candidates++;
            auto nearer = [&](int a, int b) {
                int da = std::abs(a - s), db = std::abs(b - s);
                return da < db || (da == db && a > b);
            };
            for (; at > 0 && nearer(r, nearRows_[at - 1]); --at) nearRows_[at] = nearRows_[at - 1];
            nearRows_[at] = r;
        }
        int found = 0;
        for (std::size_t i = 0; i < candidates && found < maxShiftsTried; ++i) {
            int from = nearRows_[i];  // the shown row that holds wanted row s
            bool up = from > s;
            int shift = up ? from - s : s - from;
            if (!scrolls[up ? 0 : 1] || !rowShown(s, from)) continue;
            ++found;
            // The run of rows around s that the same shift brings into place.
            int d = from - s;
            int a = s, b = s;
            while (a - 1 >= 0 && a - 1 + d >= 0 && rowShown(a - 1, a - 1 + d)) --a;
            while (b + 1 < rows_ && b + 1 + d < rows_ && rowShown(b + 1, b + 1 + d)) ++b;
            int top = up ? a : a - shift, bottom = up ? b + shift : b;
            int gain = scrollGain(top, bottom, shift, up, bestGain);
            if (gain > bestGain) {
                bestGain = gain;
                bestTop = top;
                bestBottom = bottom;
                bestLines = shift;
                bestUp = up;
            }
        }
    }
    if (bestLines == 0) return;
    scrollTerminal(bestTop, bestBottom, bestLines, bestUp, incomingBlank(bestTop, bestBottom, bestLines, bestUp));
    markRows(bestTop, bestBottom);
}

}  // namespace host
