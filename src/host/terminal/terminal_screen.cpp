// The terminal's screen brought to the wanted one (see terminal_screen.hpp).
#include "host/terminal/terminal_screen.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/terminal/terminal_info.hpp"
#include "pc/cp437.hpp"

namespace host {
namespace {

// A cell as a number: glyph in bits 0-20, then foreground, background, bold,
// blink and underline. A blank shows only its background (and underline),
// so its other parts are left 0: blanks that look the same compare equal.
// All bits set (glyph 1FFFFFh, beyond Unicode) is no cell: not known.
constexpr int fgShift = 21, bgShift = 25, boldBit = 29, blinkBit = 30, underlineBit = 31;
constexpr std::uint32_t glyphMask = (1u << fgShift) - 1;

int fgOf(std::uint32_t k) { return static_cast<int>(k >> fgShift & 15); }
int bgOf(std::uint32_t k) { return static_cast<int>(k >> bgShift & 15); }
bool flag(std::uint32_t k, int bit) { return (k >> bit & 1) != 0; }
char32_t glyphIn(std::uint32_t k) { return static_cast<char32_t>(k & glyphMask); }
bool plainBlank(std::uint32_t k) { return glyphIn(k) == U' ' && !flag(k, underlineBit); }

// UTF-8 bytes of a code point.
std::size_t utf8Size(char32_t g) { return g < 0x80 ? 1 : g < 0x800 ? 2 : g < 0x10000 ? 3 : 4; }

// A gap of this many cells or fewer is crossed by writing it again.
constexpr int shortGap = 3;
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

// n cells of one value, four at a time (a plain loop of 32-bit stores is
// not vectorised at -O2).
void fillCells(std::uint32_t* cells, std::size_t n, std::uint32_t value) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        cells[i] = value;
        cells[i + 1] = value;
        cells[i + 2] = value;
        cells[i + 3] = value;
    }
    for (; i < n; ++i) cells[i] = value;
}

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

void TermScreen::setLooks(const char32_t (&glyphs)[256], const CellLook (&looks)[256]) {
    for (int b = 0; b < 256; ++b) {
        blankGlyph_[b] = glyphs[b] == U' ';
        glyphCell_[b] = static_cast<Cell>(glyphs[b]) & glyphMask;
        blankLook_[b] = cellOf(U' ', looks[b]);
        textLook_[b] = cellOf(U'x', looks[b]) & ~glyphMask;
        looks_[1][b] = blankLook_[b];
        looks_[0][b] = textLook_[b];
    }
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

TermScreen::Cell TermScreen::cellOf(char32_t glyph, const CellLook& look) const {
    Cell k = static_cast<Cell>(glyph) & glyphMask;
    k |= static_cast<Cell>(look.bg & 15) << bgShift;
    if (look.underline) k |= Cell{1} << underlineBit;
    if (glyph == U' ' && !look.underline) return k;
    k |= static_cast<Cell>(look.fg & 15) << fgShift;
    if (look.bold) k |= Cell{1} << boldBit;
    if (look.blink) k |= Cell{1} << blinkBit;
    return k;
}

void TermScreen::enter() {
    out_ += codes_.enterScreen;
    if (wrapOffNeeded_) out_ += codes_.wrapOff;
    out_ += codes_.hideCursor;
    cursorShown_ = 0;
}

std::string TermScreen::leaveCodes() const {
    std::string s = codes_.reset;
    if (!codes_.region.empty() && terminalRows_ > 0) s += expand(codes_.region, 0, terminalRows_ - 1);
    // Without a screen of its own to leave, the shell goes on below.
    if (codes_.leaveScreen.empty() && terminalRows_ > 0) s += expand(codes_.cursorTo, terminalRows_ - 1, 0) + codes_.eraseLineEnd;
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

// What an erased cell shows: the background set in the terminal where it
// fills erased cells with it, the terminal's own background otherwise
// (known only when no colours are used and reverse video is off).
TermScreen::Cell TermScreen::erased() const {
    if (look_ == unknown) return unknown;
    if (codes_.colours > 0) return codes_.backColourErase ? cellOf(U' ', CellLook{0, static_cast<short>(bgOf(look_))}) : unknown;
    return bgOf(look_) == 0 ? cellOf(U' ', CellLook{0, 0}) : unknown;
}

// What the rows a scroll brings in will show when the colours are first set
// for `blank` (prepareErase): that blank where the terminal erases in the
// colours set, else what it erases in anyway.
TermScreen::Cell TermScreen::erasedAs(Cell blank) const {
    bool colourErase = codes_.colours > 0 ? codes_.backColourErase : blank != unknown && bgOf(blank) == 0;
    if (blank == unknown || !plainBlank(blank) || !colourErase) return erased();
    return cellOf(U' ', CellLook{0, static_cast<short>(bgOf(blank))});
}

// Sets the background of `blank` before a scroll where the terminal fills
// the rows that come in with the background set, so that they come in as
// the blanks wanted.
void TermScreen::prepareErase(Cell blank) {
    Cell as = erasedAs(blank);
    if (as == unknown || as == erased()) return;
    Cell target = look_ == unknown ? (blank & ~glyphMask)
                                  : (look_ & ~(Cell{15} << bgShift) & ~(Cell{1} << underlineBit)) | (blank & (Cell{15} << bgShift));
    appendLookCodes(target);
    look_ = target;
}

bool TermScreen::erasable(Cell wanted) const {
    if (wanted == unknown || !plainBlank(wanted) || codes_.eraseLineEnd.empty()) return false;
    return codes_.colours > 0 ? codes_.backColourErase : bgOf(wanted) == 0;
}

// --- scrolling ---------------------------------------------------------------

void TermScreen::setRegion(int top, int bottom) {
    if (top == regionTop_ && bottom == regionBottom_) return;
    char code[Code::room];
    out_.append(code, expandInto(codes_.region, top, bottom, code, sizeof code));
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
    moveRows(wanted_, wantedPlace_, top, bottom, lines, up, cellOf(U' ', CellLook{7, 0}));
    // The marks of rows not yet brought up to date move with the rows.
    turnRound(stale_.data(), top, bottom, lines, up);
    // Those pushed out at one end come in at the other, and are marked below.
    pc::rowsAfterScroll(staleTop_, staleBottom_, top, bottom, lines, up);
    if (staleBottom_ < 0) staleTop_ = rows_;
    if (up) markRows(bottom + 1 - lines, bottom);
    else markRows(top, top + lines - 1);
    // Without a way to scroll, the terminal keeps what it shows, and the
    // update sends the rows that moved as changed cells.
    if (canScroll(up)) scrollTerminal(top, bottom, lines, up, fillAttr >= 0 ? blankLook_[fillAttr & 0xFF] : unknown);
    else markRows(top, bottom);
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

// --- the update ----------------------------------------------------------------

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
    auto cellAt = [&](int c) {
        std::uint8_t ch = cells[2 * c], attr = cells[2 * c + 1];
        return glyphCell_[ch] | looks_[blankGlyph_[ch]][attr];
    };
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
                out_.append(code, expandInto(codes_.cursorShape, 3, 0, code, sizeof code));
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
        // Outside the span, and but for the corner, what is shown is what is wanted there.
        for (; tail > 0 && wanted[tail - 1] == last; --tail) changedInTail += shown[tail - 1] != last ? 1 : 0;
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
        const Cell blank = look_ & (Cell{1} << underlineBit) ? unknown : (look_ & (Cell{15} << bgShift)) | U' ';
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

std::size_t TermScreen::glyphInto(char* out, Cell k) const {
    char32_t g = glyphIn(k);
    if (utf8_) return pc::encodeUtf8(g, out);
    out[0] = static_cast<char>(g < 0x80 ? g : U'?');
    return 1;
}

void TermScreen::appendGlyph(std::string& s, Cell k) const {
    char32_t g = glyphIn(k);
    if (g < 0x80) {
        s += static_cast<char>(g);
        return;
    }
    char bytes[4];
    s.append(bytes, glyphInto(bytes, k));
}

// --- colours ---------------------------------------------------------------------


// Sets the colours for writing `cell`. A blank takes the look of the next
// character on its row where that has the same background and is not
// underlined, so that the colours change once for both; otherwise it keeps
// the foreground and attributes set, only not underline.
void TermScreen::setLook(Cell cell, int row, int column) {
    if (fits(cell)) return;
    Cell target = cell & ~glyphMask;
    if (plainBlank(cell)) {
        Cell next = unknown;
        for (int c = column + 1; c < columns_ && next == unknown; ++c) {
            Cell k = wantedRow(row)[c];
            if (!plainBlank(k)) next = k;
        }
        if (next != unknown && bgOf(next) == bgOf(cell) && !flag(next, underlineBit)) target = next & ~glyphMask;
        else if (look_ != unknown)
            target = (look_ & ~(Cell{15} << bgShift) & ~(Cell{1} << underlineBit)) | (cell & (Cell{15} << bgShift));
    }
    appendLookCodes(target);
    look_ = target;
}

// The codes that change the colours set from look_ to `to`: only what
// differs, all in one ESC [ ... m where the terminal takes that.
void TermScreen::appendLookCodes(Cell to) {
    bool mono = codes_.colours == 0;
    auto reverseOf = [&](Cell k) { return mono && bgOf(k) != 0; };
    Cell from = look_;
    bool known = from != unknown;
    bool dropped = !known || (flag(from, boldBit) && !flag(to, boldBit)) ||
                   (flag(from, blinkBit) && !flag(to, blinkBit)) ||
                   (flag(from, underlineBit) && !flag(to, underlineBit)) || (reverseOf(from) && !reverseOf(to));
    auto added = [&](int bit) { return flag(to, bit) && (dropped || !flag(from, bit)); };
    bool addReverse = reverseOf(to) && (dropped || !reverseOf(from));
    bool fg = !mono && (dropped || fgOf(from) != fgOf(to));
    bool bg = !mono && (dropped || bgOf(from) != bgOf(to));
    if (codes_.combinedSgr) {
        std::size_t start = out_.size();
        auto param = [&](const std::string& p) {
            out_ += out_.size() == start ? "\033[" : ";";
            out_ += p;
        };
        if (dropped) out_ += "\033[0";
        if (added(boldBit)) param(codes_.boldParam);
        if (added(blinkBit)) param(codes_.blinkParam);
        if (added(underlineBit)) param(codes_.underlineParam);
        if (addReverse) param(codes_.reverseParam);
        if (fg) param(codes_.foregroundParam[static_cast<std::size_t>(fgOf(to))]);
        if (bg) param(codes_.backgroundParam[static_cast<std::size_t>(bgOf(to))]);
        if (out_.size() != start) out_ += 'm';
        return;
    }
    if (dropped) out_ += codes_.reset;
    if (added(boldBit)) out_ += codes_.bold;
    if (added(blinkBit)) out_ += codes_.blink;
    if (added(underlineBit)) out_ += codes_.underline;
    if (addReverse) out_ += codes_.reverse;
    if (fg) out_ += codes_.foreground[static_cast<std::size_t>(fgOf(to))];
    if (bg) out_ += codes_.background[static_cast<std::size_t>(bgOf(to))];
}

// --- cursor moves ------------------------------------------------------------------

namespace {

// A code of one parameter written PREFIX [%i] %p1 %d SUFFIX, as the moves
// of ANSI terminals are ("\033[%i%p1%dG"): its expansion for n is the
// prefix, n (one more after %i) in decimal and the suffix, made without
// the parameter language.
struct SimpleForm {
    bool simple = false;
    std::string_view prefix, suffix;
    int add = 0;

    explicit SimpleForm(const std::string& capability) {
        std::size_t at = capability.find('%');
        if (at == std::string::npos || capability.find('$') < at) return;
        std::string_view rest = std::string_view(capability).substr(at);
        if (rest.starts_with("%i")) {
            add = 1;
            rest.remove_prefix(2);
        }
        if (!rest.starts_with("%p1%d")) return;
        rest.remove_prefix(5);
        if (rest.find_first_of("%$") != std::string_view::npos) return;
        prefix = std::string_view(capability).substr(0, at);
        suffix = rest;
        simple = true;
    }
    // False where the form is not simple, or the code does not fit.
    bool into(int n, TermScreen::Code& c) const {
        if (!simple || n < 0 || prefix.size() + 10 + suffix.size() > TermScreen::Code::room) return false;
        char* out = c.bytes;
        for (char ch : prefix) *out++ = ch;
        out += terminfo::writeDecimal(out, static_cast<unsigned>(n + add));
        for (char ch : suffix) *out++ = ch;
        c.size = static_cast<std::size_t>(out - c.bytes);
        return true;
    }
};

}  // namespace

const TermScreen::Code& TermScreen::tableCode(Code (&table)[tableSize], const std::string& capability, int n) {
    Code& c = table[n];
    if (!c.ready) {
        if (!SimpleForm(capability).into(n, c)) c.size = expandInto(capability, n, 0, c.bytes, Code::room);
        c.ready = true;
    }
    return c;
}

// Every entry of a table, the form of its code looked at once.
void TermScreen::fillTable(Code (&table)[tableSize], const std::string& capability) {
    SimpleForm form(capability);
    for (int n = 0; n < tableSize; ++n) {
        Code& c = table[n];
        if (!form.into(n, c)) c.size = expandInto(capability, n, 0, c.bytes, Code::room);
        c.ready = true;
    }
}

// Line feeds move straight down from fromRow to toRow only if none of them
// would scroll: not at the scroll region's bottom, nor at the screen's.
bool TermScreen::lineFeedSafe(int fromRow, int toRow) const {
    if (regionBottom_ < 0) return false;
    for (int r = fromRow; r < toRow; ++r) {
        if (r == regionBottom_ || r == terminalRows_ - 1) return false;
    }
    return true;
}

// The shortest way along one row from fromColumn (-1: not known) to
// toColumn, shorter than `limit` bytes: staying, writing again what the
// cells already show in the colours already set, a move right, a carriage
// return and either, or a column address. Only lengths are worked out; the
// codes of the winner are built by appendAlong.
TermScreen::Along TermScreen::planAlong(int row, int fromColumn, int toColumn, std::size_t limit) {
    Along best{Along::none, limit};
    auto offer = [&](Along::Kind kind, std::size_t size) {
        if (size < best.size) best = {kind, size};
    };
    std::size_t cr = codes_.carriageReturn.size();
    if (fromColumn == toColumn) offer(Along::stay, 0);
    if (fromColumn >= 0 && fromColumn < toColumn) {
        offer(Along::rewrite, rewriteSize(row, fromColumn, toColumn, best.size));
        if (!codes_.right.empty() && toColumn - fromColumn < tableSize)
            offer(Along::right, tableCode(right_, codes_.right, toColumn - fromColumn).size);
    }
    if (best.size > cr) offer(Along::crRewrite, cr + rewriteSize(row, 0, toColumn, best.size - cr));
    if (toColumn > 0 && !codes_.right.empty() && toColumn < tableSize)
        offer(Along::crRight, cr + tableCode(right_, codes_.right, toColumn).size);
    if (!codes_.columnTo.empty() && toColumn < tableSize) offer(Along::column, tableCode(columnTo_, codes_.columnTo, toColumn).size);
    return best;
}

// The bytes of writing again the cells from..to-1 of a row as they are
// shown, or `limit` when that is not shorter than limit or a cell is not in
// the colours set.
std::size_t TermScreen::rewriteSize(int row, int from, int to, std::size_t limit) const {
    const Cell* shown = shownRow(row);
    std::size_t size = 0;
    for (int c = from; c < to; ++c) {
        Cell k = shown[c];
        if (!fits(k)) return limit;
        size += utf8_ ? utf8Size(glyphIn(k)) : 1;
        if (size >= limit) return limit;
    }
    return size;
}

void TermScreen::appendAlong(Along::Kind kind, int row, int fromColumn, int toColumn) {
    auto rewrite = [&](int from) {
        for (int c = from; c < toColumn; ++c) appendGlyph(out_, shownAt(row, c));
    };
    switch (kind) {
        case Along::none:
        case Along::stay: break;
        case Along::rewrite: rewrite(fromColumn); break;
        case Along::right: append(tableCode(right_, codes_.right, toColumn - fromColumn)); break;
        case Along::crRewrite:
            out_ += codes_.carriageReturn;
            rewrite(0);
            break;
        case Along::crRight:
            out_ += codes_.carriageReturn;
            append(tableCode(right_, codes_.right, toColumn));
            break;
        case Along::column: append(tableCode(columnTo_, codes_.columnTo, toColumn)); break;
    }
}

// The cheapest move of the cursor: home, an address, along the row, line
// feeds down and then along, or a row address and then along.
void TermScreen::moveTo(int row, int column) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    // To the start of the next row, the commonest move of a frame: a line
    // feed and a carriage return, shorter than any of the others.
    if (feedsFirst_ && column == 0 && cursorRow_ >= 0 && row == cursorRow_ + 1 && lineFeedSafe(cursorRow_, row)) {
        out_ += '\n';
        if (cursorColumn_ != 0) out_ += codes_.carriageReturn;
        cursorRow_ = row;
        cursorColumn_ = 0;
        return;
    }
    enum class Way : std::uint8_t { home, address, along, feeds, rowAddress } way = Way::address;
    char address[Code::room];
    std::size_t best = 0;
    // ESC [ row ; column H, and ESC [ row H for the first column: only its
    // length, until it is the way taken.
    auto digits = [](int n) {
        std::size_t d = 1;
        for (; n >= 10; n /= 10) ++d;
        return d;
    };
    if (codes_.ansiCursor) best = 3 + digits(row + 1) + (column > 0 ? 1 + digits(column + 1) : 0);
    else best = expandInto(codes_.cursorTo, row, column, address, sizeof address);
    if (row == 0 && column == 0 && !codes_.home.empty() && codes_.home.size() <= best) {
        way = Way::home;
        best = codes_.home.size();
    }
    bool feeds = cursorRow_ >= 0 && row > cursorRow_ && lineFeedSafe(cursorRow_, row);
    bool rowAddress = !codes_.rowTo.empty() && cursorRow_ != row && row < tableSize;
    Along along{Along::none, 0};
    if (row == cursorRow_ || feeds || rowAddress) along = planAlong(row, cursorColumn_, column, best);
    if (along.kind != Along::none) {
        std::size_t down = static_cast<std::size_t>(row - cursorRow_);
        if (row == cursorRow_ && along.size < best) {
            way = Way::along;
            best = along.size;
        }
        if (feeds && down + along.size < best) {
            way = Way::feeds;
            best = down + along.size;
        }
        if (rowAddress && tableCode(rowTo_, codes_.rowTo, row).size + along.size < best) way = Way::rowAddress;
    }
    switch (way) {
        case Way::home: out_ += codes_.home; break;
        case Way::address:
            if (codes_.ansiCursor) {
                std::size_t n = 2;
                address[0] = '\033';
                address[1] = '[';
                n += terminfo::writeDecimal(address + n, static_cast<unsigned>(row + 1));
                if (column > 0) {
                    address[n++] = ';';
                    n += terminfo::writeDecimal(address + n, static_cast<unsigned>(column + 1));
                }
                address[n++] = 'H';
                best = n;
            }
            out_.append(address, best);
            break;
        case Way::along: appendAlong(along.kind, row, cursorColumn_, column); break;
        case Way::feeds:
            out_.append(static_cast<std::size_t>(row - cursorRow_), '\n');
            appendAlong(along.kind, row, cursorColumn_, column);
            break;
        case Way::rowAddress:
            append(tableCode(rowTo_, codes_.rowTo, row));
            appendAlong(along.kind, row, cursorColumn_, column);
            break;
    }
    cursorRow_ = row;
    cursorColumn_ = column;
}

}  // namespace host
