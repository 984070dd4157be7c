// The terminal's screen brought to the wanted one (see terminal_screen.hpp).
#include "host/terminal_screen.hpp"

#include <algorithm>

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
char32_t glyphOfKey(std::uint32_t k) { return static_cast<char32_t>(k & glyphMask); }
bool plainBlank(std::uint32_t k) { return glyphOfKey(k) == U' ' && !flag(k, underlineBit); }

void addParam(std::string& params, const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
}

// A choice of codes for a cursor move: the shortest one wins.
struct Route {
    bool possible = false;
    std::string codes;
    void offer(const std::string& candidate) {
        if (!possible || candidate.size() < codes.size()) {
            codes = candidate;
            possible = true;
        }
    }
};

}  // namespace

TermScreen::TermScreen(const TermCodes& codes, bool utf8) : codes_(codes), utf8_(utf8) {
    skipCorner_ = codes_.autoWrap && !codes_.wrapGlitch && codes_.wrapOff.empty();
    wrapOffNeeded_ = codes_.autoWrap && !codes_.wrapGlitch && !codes_.wrapOff.empty();
}

void TermScreen::resize(int rows, int columns, int terminalRows, int terminalColumns) {
    rows_ = rows;
    columns_ = columns;
    terminalRows_ = terminalRows;
    terminalColumns_ = terminalColumns;
    shown_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), unknown);
    wanted_.assign(shown_.size(), unknown);
    cursorRow_ = cursorColumn_ = -1;
    regionTop_ = regionBottom_ = -1;
    look_ = unknown;
}

TermScreen::Key TermScreen::keyOf(char32_t glyph, const CellLook& look) const {
    Key k = static_cast<Key>(glyph) & glyphMask;
    k |= static_cast<Key>(look.bg & 15) << bgShift;
    if (look.underline) k |= Key{1} << underlineBit;
    if (glyph == U' ' && !look.underline) return k;
    k |= static_cast<Key>(look.fg & 15) << fgShift;
    if (look.bold) k |= Key{1} << boldBit;
    if (look.blink) k |= Key{1} << blinkBit;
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

// Clears the terminal in the colours of `blank` and takes its screen as
// known: every cell blank, the cursor at home, the scroll region whole.
void TermScreen::clear(const CellLook& blank) {
    regionTop_ = regionBottom_ = -1;
    setRegion(0, terminalRows_ - 1);
    Key k = keyOf(U' ', blank);
    if (!fits(k)) {
        out_ += lookCodes(k);
        look_ = k;
    }
    out_ += codes_.clearScreen;
    std::fill(shown_.begin(), shown_.end(), erased());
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
    std::fill(shown_.begin(), shown_.end(), unknown);
}

// What an erased cell shows: the background set in the terminal where it
// fills erased cells with it, the terminal's own background otherwise
// (known only when no colours are used and reverse video is off).
TermScreen::Key TermScreen::erased() const {
    if (look_ == unknown) return unknown;
    if (codes_.colours > 0) return codes_.backColourErase ? keyOf(U' ', CellLook{0, static_cast<short>(bgOf(look_))}) : unknown;
    return bgOf(look_) == 0 ? keyOf(U' ', CellLook{0, 0}) : unknown;
}

bool TermScreen::erasable(Key wanted) const {
    if (wanted == unknown || !plainBlank(wanted) || codes_.eraseLineEnd.empty()) return false;
    return codes_.colours > 0 ? codes_.backColourErase : bgOf(wanted) == 0;
}

// --- scrolling ---------------------------------------------------------------

void TermScreen::setRegion(int top, int bottom) {
    if (top == regionTop_ && bottom == regionBottom_) return;
    out_ += expand(codes_.region, top, bottom);
    regionTop_ = top;
    regionBottom_ = bottom;
    cursorRow_ = cursorColumn_ = -1;  // where the cursor goes is up to the terminal
}

void TermScreen::scroll(int top, int bottom, int lines, bool up) {
    if (top < 0 || bottom >= rows_ || top > bottom) return;
    auto rowAt = [&](int r) { return shown_.begin() + static_cast<std::ptrdiff_t>(index(r, 0)); };
    const std::string& step = up ? codes_.scrollUp : codes_.scrollDown;
    // Without a way to scroll, the terminal keeps what it shows, and the
    // update sends the rows that moved as changed cells.
    if (lines <= 0 || lines > bottom - top || codes_.region.empty() || step.empty()) return;
    setRegion(top, bottom);
    int from = cursorColumn_ >= 0 ? cursorColumn_ : 0;
    moveTo(up ? bottom : top, cursorRow_ == (up ? bottom : top) ? from : 0);
    for (int i = 0; i < lines; ++i) out_ += step;
    Key fill = erased();
    if (up) {
        std::copy(rowAt(top + lines), rowAt(bottom + 1), rowAt(top));
        std::fill(rowAt(bottom + 1 - lines), rowAt(bottom + 1), fill);
    } else {
        std::copy_backward(rowAt(top), rowAt(bottom + 1 - lines), rowAt(bottom + 1));
        std::fill(rowAt(top), rowAt(top + lines), fill);
    }
}

// --- the update ----------------------------------------------------------------

void TermScreen::want(int row, int column, char32_t glyph, const CellLook& look) {
    wanted_[index(row, column)] = keyOf(glyph, look);
}

void TermScreen::wantCursor(bool visible, int row, int column, bool underlineShape) {
    wantVisible_ = visible;
    wantRow_ = std::clamp(row, 0, rows_ - 1);
    wantColumn_ = std::clamp(column, 0, columns_ - 1);
    wantShape_ = underlineShape;
}

void TermScreen::update() {
    for (int row = 0; row < rows_; ++row) {
        auto first = shown_.begin() + static_cast<std::ptrdiff_t>(index(row, 0));
        if (!std::equal(first, first + columns_, wanted_.begin() + static_cast<std::ptrdiff_t>(index(row, 0))))
            updateRow(row);
    }
    if (wantVisible_) {
        moveTo(wantRow_, wantColumn_);
        if (cursorShown_ != 1) {
            if (wantShape_ && !codes_.cursorShape.empty()) out_ += expand(codes_.cursorShape, 3);
            out_ += codes_.showCursor;
            cursorShown_ = 1;
        }
    } else if (cursorShown_ != 0) {
        out_ += codes_.hideCursor;
        cursorShown_ = 0;
    }
}

// A row's changed cells go out left to right; a blank end of the row that
// has several changed cells is erased in one go instead.
void TermScreen::updateRow(int row) {
    int tail = columns_;
    Key last = wanted_[index(row, columns_ - 1)];
    // An erase reaches the terminal's last column: in a wider terminal only
    // a black end, the colour the cells beyond the screen were cleared in.
    bool beyondStaysBlack = columns_ == terminalColumns_ || bgOf(last) == 0;
    if (erasable(last) && beyondStaysBlack) {
        while (tail > 0 && wanted_[index(row, tail - 1)] == last) --tail;
    }
    int changedInTail = 0;
    for (int c = tail; c < columns_; ++c) changedInTail += shownAt(row, c) != last ? 1 : 0;
    int end = changedInTail >= 3 ? tail : columns_;
    for (int c = 0; c < end; ++c) {
        if (shownAt(row, c) != wanted_[index(row, c)]) writeCell(row, c);
    }
    if (end == columns_) return;
    moveTo(row, tail);
    setLook(last, row, columns_ - 1);
    out_ += codes_.eraseLineEnd;
    for (int c = tail; c < columns_; ++c) shownAt(row, c) = last;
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
    Key k = wanted_[index(row, column)];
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

void TermScreen::appendGlyph(std::string& s, Key k) const {
    char32_t g = glyphOfKey(k);
    if (utf8_) pc::appendUtf8(s, g);
    else s += static_cast<char>(g < 0x80 ? g : U'?');
}

// --- colours ---------------------------------------------------------------------

// Whether a cell can be written with the colours set now: a blank needs only
// the background (and no underline), anything else the whole look.
bool TermScreen::fits(Key cell) const {
    if (look_ == unknown || cell == unknown) return false;
    if (plainBlank(cell)) return bgOf(look_) == bgOf(cell) && !flag(look_, underlineBit);
    return (look_ & ~glyphMask) == (cell & ~glyphMask);
}

// Sets the colours for writing `cell`. A blank takes the look of the next
// character on its row where that has the same background and is not
// underlined, so that the colours change once for both; otherwise it keeps
// the foreground and attributes set, only not underline.
void TermScreen::setLook(Key cell, int row, int column) {
    if (fits(cell)) return;
    Key target = cell & ~glyphMask;
    if (plainBlank(cell)) {
        Key next = unknown;
        for (int c = column + 1; c < columns_ && next == unknown; ++c) {
            Key k = wanted_[index(row, c)];
            if (!plainBlank(k)) next = k;
        }
        if (next != unknown && bgOf(next) == bgOf(cell) && !flag(next, underlineBit)) target = next & ~glyphMask;
        else if (look_ != unknown)
            target = (look_ & ~(Key{15} << bgShift) & ~(Key{1} << underlineBit)) | (cell & (Key{15} << bgShift));
    }
    out_ += lookCodes(target);
    look_ = target;
}

std::string TermScreen::lookCodes(Key to) const {
    bool mono = codes_.colours == 0;
    auto reverseOf = [&](Key k) { return mono && bgOf(k) != 0; };
    Key from = look_;
    bool known = from != unknown;
    bool dropped = !known || (flag(from, boldBit) && !flag(to, boldBit)) ||
                   (flag(from, blinkBit) && !flag(to, blinkBit)) ||
                   (flag(from, underlineBit) && !flag(to, underlineBit)) || (reverseOf(from) && !reverseOf(to));
    auto added = [&](int bit) { return flag(to, bit) && (dropped || !flag(from, bit)); };
    bool addReverse = reverseOf(to) && (dropped || !reverseOf(from));
    bool fg = !mono && (dropped || fgOf(from) != fgOf(to));
    bool bg = !mono && (dropped || bgOf(from) != bgOf(to));
    if (codes_.combinedSgr) {
        std::string p;
        if (dropped) p = "0";
        if (added(boldBit)) addParam(p, codes_.boldParam);
        if (added(blinkBit)) addParam(p, codes_.blinkParam);
        if (added(underlineBit)) addParam(p, codes_.underlineParam);
        if (addReverse) addParam(p, codes_.reverseParam);
        if (fg) addParam(p, codes_.foregroundParam[fgOf(to)]);
        if (bg) addParam(p, codes_.backgroundParam[bgOf(to)]);
        return p.empty() ? p : "\033[" + p + "m";
    }
    std::string s;
    if (dropped) s += codes_.reset;
    if (added(boldBit)) s += codes_.bold;
    if (added(blinkBit)) s += codes_.blink;
    if (added(underlineBit)) s += codes_.underline;
    if (addReverse) s += codes_.reverse;
    if (fg) s += codes_.foreground[fgOf(to)];
    if (bg) s += codes_.background[bgOf(to)];
    return s;
}

// --- cursor moves ------------------------------------------------------------------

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
// toColumn: a column address, a move right, a carriage return, or writing
// again what the cells already show in the colours already set.
std::string TermScreen::horizontal(int row, int fromColumn, int toColumn, bool& possible) const {
    Route route;
    if (fromColumn == toColumn) route.offer("");
    auto rewrite = [&](const std::string& prefix, int from) {
        std::string s = prefix;
        for (int c = from; c < toColumn; ++c) {
            Key k = shown_[index(row, c)];
            if (!fits(k)) return;
            appendGlyph(s, k);
        }
        route.offer(s);
    };
    auto right = [&](const std::string& prefix, int from) {
        if (!codes_.right.empty()) route.offer(prefix + expand(codes_.right, toColumn - from));
    };
    if (fromColumn >= 0 && fromColumn < toColumn) {
        rewrite("", fromColumn);
        right("", fromColumn);
    }
    rewrite(codes_.carriageReturn, 0);
    if (toColumn > 0) right(codes_.carriageReturn, 0);
    if (!codes_.columnTo.empty()) route.offer(expand(codes_.columnTo, toColumn));
    possible = route.possible;
    return route.codes;
}

void TermScreen::moveTo(int row, int column) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    Route route;
    if (row == 0 && column == 0 && !codes_.home.empty()) route.offer(codes_.home);
    route.offer(expand(codes_.cursorTo, row, column));
    if (column == 0 && codes_.ansiCursor) route.offer("\033[" + std::to_string(row + 1) + "H");
    bool possible = false;
    if (row == cursorRow_) {
        std::string s = horizontal(row, cursorColumn_, column, possible);
        if (possible) route.offer(s);
    }
    if (cursorRow_ >= 0 && row > cursorRow_ && lineFeedSafe(cursorRow_, row)) {
        std::string down(static_cast<std::size_t>(row - cursorRow_), '\n');
        std::string s = horizontal(row, cursorColumn_, column, possible);
        if (possible) route.offer(down + s);
    }
    if (!codes_.rowTo.empty() && cursorRow_ != row) {
        std::string s = horizontal(row, cursorColumn_, column, possible);
        if (possible) route.offer(expand(codes_.rowTo, row) + s);
    }
    out_ += route.codes;
    cursorRow_ = row;
    cursorColumn_ = column;
}

}  // namespace host
