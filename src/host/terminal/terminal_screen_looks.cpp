// The screen writer's looks (see terminal_screen.hpp): how the bytes of
// video memory become cells, and the colour changes that write them.
//
// Entry points: setLooks and cellOf, a byte pair or a glyph and its look
// as a cell; changeLook, the colours for writing a cell that those set do
// not fit (setLook, inline, tries those first), which appendLookCodes sends
// as only what differs; erased, erasedAs, prepareErase and erasable, what
// an erase or a scroll leaves behind in the colours set.
#include "host/terminal/terminal_screen.hpp"

#include <cstddef>
#include <string>

#include "host/terminal/terminal_screen_cell.hpp"

namespace host {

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

TermScreen::Cell TermScreen::cellOf(char32_t glyph, const CellLook& look) const {
    Cell k = static_cast<Cell>(glyph) & glyphMask;
    k |= static_cast<Cell>(look.bg & 15) << bgShift;
    if (look.underline) k |= underlineMask;
    if (glyph == U' ' && !look.underline) return k;
    k |= static_cast<Cell>(look.fg & 15) << fgShift;
    if (look.bold) k |= Cell{1} << boldBit;
    if (look.blink) k |= Cell{1} << blinkBit;
    return k;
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
                                  : (look_ & ~backgroundMask & ~underlineMask) | (blank & backgroundMask);
    appendLookCodes(target);
    look_ = target;
}

bool TermScreen::erasable(Cell wanted) const {
    if (wanted == unknown || !plainBlank(wanted) || codes_.eraseLineEnd.empty()) return false;
    return codes_.colours > 0 ? codes_.backColourErase : bgOf(wanted) == 0;
}

// Sets the colours for writing `cell`, which those set do not fit (setLook
// looks first). A blank takes the look of the next character on its row
// where that has the same background and is not underlined, so that the
// colours change once for both; otherwise it keeps the foreground and
// attributes set, only not underline.
void TermScreen::changeLook(Cell cell, int row, int column) {
    Cell target = cell & ~glyphMask;
    if (plainBlank(cell)) {
        Cell next = unknown;
        for (int c = column + 1; c < columns_ && next == unknown; ++c) {
            Cell k = wantedRow(row)[c];
            if (!plainBlank(k)) next = k;
        }
        if (next != unknown && bgOf(next) == bgOf(cell) && !flag(next, underlineBit)) target = next & ~glyphMask;
        else if (look_ != unknown)
            target = (look_ & ~backgroundMask & ~underlineMask) | (cell & backgroundMask);
    }
    appendLookCodes(target);
    look_ = target;
}

// The codes that change the colours set from look_ to `to`, as sent the
// last time the colours went from the one to the other, or worked out.
void TermScreen::appendLookCodes(Cell to) {
    Cell from = look_;
    LookChange& kept = lookChanges_[((from >> fgShift) * 31 + (to >> fgShift)) % lookChangesKept];
    if (kept.code.ready && kept.from == from && kept.to == to) {
        append(kept.code);
        return;
    }
    std::size_t start = out_.size();
    buildLookCodes(to);
    std::size_t size = out_.size() - start;
    kept.from = from;
    kept.to = to;
    kept.code.ready = size <= Code::room;
    if (kept.code.ready) kept.code.set(out_.data() + start, size);
}

// Those codes worked out: only what differs, all in one ESC [ ... m where
// the terminal takes that.
void TermScreen::buildLookCodes(Cell to) {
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

}  // namespace host
