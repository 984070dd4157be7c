// The terminal's screen writer on arbitrary screens, scrolls and cursor
// positions, in several kinds of terminal: after every update the small
// test terminal, fed the bytes sent, shows exactly the wanted screen.
//
// Input: byte 0 picks the terminal type, byte 1 the rows (25..30) and the
// terminal's extra columns (0..2); then operations of five bytes each:
//   op % 4 == 0: fill a run of a row with one glyph in one look
//   op % 4 == 1: scroll rows top..bottom by 1..3, up or down
//   op % 4 == 2: update, the cursor shown or not at a cell
//   op % 4 == 3: clear the terminal
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/terminal/terminal_codes.hpp"
#include "host/terminal/terminal_screen.hpp"
#include "vt_terminal.hpp"

namespace {

struct TermType {
    const char* name;
    bool wrapGlitch;  // false: as if writing the last column wrapped at once
};
constexpr TermType types[] = {{"xterm-256color", true}, {"screen", true}, {"vt100", true},
                              {"ansi", true},           {"linux", true},  {"xterm-256color", false}};

const host::TermCodes* codesFor(int which) {
    static std::map<int, std::unique_ptr<host::TermCodes>> loaded;
    auto& slot = loaded[which];
    if (!slot) {
        slot = std::make_unique<host::TermCodes>();
        if (host::loadTermCodes(types[which].name, *slot) != host::TermLoad::ok) {
            std::fprintf(stderr, "%s is not in the terminfo database\n", types[which].name);
            std::abort();
        }
        slot->wrapGlitch = slot->wrapGlitch && types[which].wrapGlitch;
    }
    return slot.get();
}

const char32_t glyphs[] = {U' ', U'a', U'Z', U'.', U'\u2191', U'\u2550', U'\u2592', U'\u263A'};

host::CellLook lookFrom(std::uint8_t b, int colours) {
    host::CellLook l;
    l.fg = static_cast<short>(b & 15);
    l.bg = static_cast<short>(b >> 4 & 7);
    l.bold = (b & 0x80) != 0 && (b & 1) != 0;
    l.blink = (b & 0x80) != 0 && (b & 2) != 0;
    l.underline = (b & 0x80) != 0 && (b & 4) != 0;
    if (colours == 8) l.fg &= 7;
    if (colours == 0) {
        l.bg = (b & 0x10) ? 7 : 0;
        l.fg = l.bg == 7 ? 0 : 7;
    }
    return l;
}

struct Wanted {
    char32_t glyph = U' ';
    host::CellLook look;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    int which = data[0] % static_cast<int>(std::size(types));
    const host::TermCodes& codes = *codesFor(which);
    int rows = 25 + data[1] % 6, columns = 80, extra = data[1] / 6 % 3;
    host::TermScreen screen(codes, true);
    vt::Terminal term(rows, columns + extra, codes.backColourErase, codes.wrapGlitch);
    screen.resize(rows, columns, rows, columns + extra);
    host::CellLook blank{7, 0};
    std::vector<Wanted> frame(static_cast<std::size_t>(rows * columns), Wanted{U' ', blank});
    auto at = [&](int r, int c) -> Wanted& { return frame[static_cast<std::size_t>(r * columns + c)]; };
    screen.enter();
    screen.clear(blank);
    bool cornerLeft = codes.autoWrap && !codes.wrapGlitch && codes.wrapOff.empty() && extra == 0;

    for (std::size_t i = 2; i + 5 <= size; i += 5) {
        const std::uint8_t* op = data + i;
        switch (op[0] % 4) {
            case 0: {
                int r = op[1] % rows, c = op[2] % columns, n = 1 + op[0] / 4 % 80;
                Wanted w{glyphs[op[3] % std::size(glyphs)], lookFrom(op[4], codes.colours)};
                for (int k = c; k < columns && k < c + n; ++k) at(r, k) = w;
                break;
            }
            case 1: {
                int top = op[1] % rows, bottom = op[2] % rows, lines = 1 + op[3] % 3;
                bool up = (op[4] & 1) != 0;
                if (top > bottom) std::swap(top, bottom);
                if (lines > bottom - top) break;
                for (int step = 0; step < lines; ++step) {
                    for (int r = up ? top : bottom; up ? r < bottom : r > top; r += up ? 1 : -1)
                        for (int c = 0; c < columns; ++c) at(r, c) = at(up ? r + 1 : r - 1, c);
                }
                screen.scroll(top, bottom, lines, up);
                break;
            }
            case 2: {
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < columns; ++c) screen.want(r, c, at(r, c).glyph, at(r, c).look);
                int cr = op[1] % rows, cc = op[2] % columns;
                bool visible = (op[3] & 1) != 0;
                screen.wantCursor(visible, cr, cc, true);
                screen.update();
                term.feed(screen.output());
                screen.output().clear();
                if (!term.unknownCodes().empty()) {
                    std::fprintf(stderr, "check failed: codes not known: %s\n", term.unknownCodes().c_str());
                    std::abort();
                }
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < columns; ++c) {
                        if (cornerLeft && r == rows - 1 && c == columns - 1) continue;
                        if (!vt::shows(term.at(r, c), at(r, c).glyph, at(r, c).look, codes.colours)) {
                            std::fprintf(stderr, "check failed: %s: row %d column %d not as wanted\n",
                                         types[which].name, r, c);
                            std::abort();
                        }
                    }
                if (visible && (term.row() != cr || term.column() != cc)) {
                    std::fprintf(stderr, "check failed: %s: cursor at %d,%d, wanted %d,%d\n", types[which].name,
                                 term.row(), term.column(), cr, cc);
                    std::abort();
                }
                break;
            }
            default: {
                // Whatever is wanted stays; the writer must send it all again.
                screen.clear(blank);
                term.feed(screen.output());
                screen.output().clear();
                break;
            }
        }
    }
    return 0;
}
