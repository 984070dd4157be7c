#include "pc/video_bios.hpp"

namespace pc {
namespace {

int atMost(int value, int limit) { return value < limit ? value : limit; }

// Blank cells in `attr` over `bytes` bytes (an even count) of video
// memory: sixteen cells at a time, then one at a time.
void blankCells(std::uint8_t* cells, std::uint32_t bytes, std::uint8_t attr) {
    std::uint8_t sixteen[32];
    for (int i = 0; i < 32; i += 2) {
        sixteen[i] = ' ';
        sixteen[i + 1] = attr;
    }
    std::uint32_t i = 0;
    for (; i + 32 <= bytes; i += 32) __builtin_memcpy(cells + i, sixteen, 32);
    for (; i < bytes; i += 2) __builtin_memcpy(cells + i, sixteen, 2);
}

}  // namespace

void VideoBios::powerOn(Adapter a, std::uint8_t* videoMemory, int rowsAsked, std::uint8_t attr) {
    *this = VideoBios{};
    adapter = a;
    memory = videoMemory;
    memorySize = mono() ? monoMemorySize : colourMemorySize;
    rows = hasEgaBios() ? (rowsAsked < minRows ? minRows : atMost(rowsAsked, maxRows)) : minRows;
    mode = mono() ? 7 : 3;
    cursorStart = mono() ? 12 : 6;
    cursorEnd = mono() ? 13 : 7;
    fill(attr);
}

void VideoBios::fill(std::uint8_t attr) { blankCells(memory, memorySize, attr); }

void VideoBios::setMode(std::uint8_t m) {
    // A mono adapter knows only mode 7, a colour one every mode but 7; text
    // modes only, so a graphics mode request sets mode 3.
    if (mono()) m = 7;
    else if (m > 3) m = 3;
    mode = m;
    rows = minRows;
    fill(0x07);
    cursorRow = cursorColumn = 0;
    cursorStart = mono() ? 12 : 6;
    cursorEnd = mono() ? 13 : 7;
    blink = true;
}

// int 10h 06h/07h: the window CH,CL..DH,DL (clipped to the screen) moves
// AL rows up or down (0, or the window's height and more: blanked), the
// rows that come in blank in attribute BH. False: the window is empty.
bool VideoBios::scrollWindow(const Registers& regs, bool up, ScrollEvent& e) {
    int top = hi(regs.cx), left = lo(regs.cx);
    int bottom = atMost(hi(regs.dx), rows - 1), right = atMost(lo(regs.dx), screenColumns - 1);
    if (top > bottom || left > right) return false;
    int lines = lo(regs.ax);
    if (lines >= bottom - top + 1) lines = 0;
    e = {top, left, bottom, right, lines, up, hi(regs.bx)};
    // The rows that stay move in one copy when they are whole, since whole
    // rows lie one after another in memory; else row by row. (The memory
    // in a local: a store of a byte could otherwise change the member, as
    // the compiler sees it, and every cell would load it again.)
    std::uint8_t* const video = memory;
    auto at = [video](int r, int c) { return video + cellOffset(c, r); };
    std::uint32_t width = static_cast<std::uint32_t>(right - left + 1) * 2;
    int kept = lines == 0 ? 0 : bottom - top + 1 - lines;
    int from = up ? top + lines : top, to = up ? top : top + lines;
    if (kept > 0 && width == screenColumns * 2) {
        __builtin_memmove(at(to, 0), at(from, 0), static_cast<std::uint32_t>(kept) * width);
    } else if (kept > 0) {
        for (int n = 0; n < kept; ++n) {
            int k = up ? n : kept - 1 - n;  // never over a row not yet moved
            __builtin_memmove(at(to + k, left), at(from + k, left), width);
        }
    }
    int blankTop = lines == 0 ? top : (up ? bottom - lines + 1 : top);
    int blankRows = lines == 0 ? bottom - top + 1 : lines;
    for (int r = blankTop; r < blankTop + blankRows; ++r) blankCells(at(r, left), width, e.attr);
    return true;
}

// 12h: EGA information (BL = 10h) and video addressing (BL = 32h).
void VideoBios::alternateSelect(Registers& regs) const {
    if (lo(regs.bx) == 0x10 && (adapter == Adapter::ega || adapter == Adapter::vga)) {
        regs.bx = 0x0003;  // colour, 256 KB
        regs.cx = 0x0009;  // feature bits, switches
    } else if (lo(regs.bx) == 0x32 && (adapter == Adapter::vga || adapter == Adapter::mcga)) {
        setLo(regs.ax, 0x12);  // video addressing enabled
    }
}

// An unknown function leaves the registers as they were.
VideoChange VideoBios::call(Registers& regs) {
    VideoChange done = VideoChange::none;
    std::uint8_t al = lo(regs.ax);
    switch (hi(regs.ax)) {
        case 0x00:                                          // set video mode
            setMode(al);
            done = VideoChange::modeSet;
            break;
        case 0x01:                                          // set cursor shape
            cursorStart = hi(regs.cx);
            cursorEnd = lo(regs.cx);
            break;
        case 0x02:                                          // set cursor position, page 0
            if (hi(regs.bx) == 0) {
                cursorRow = hi(regs.dx);
                cursorColumn = lo(regs.dx);
            }
            break;
        case 0x03:                                          // cursor position and shape
            regs.dx = word(static_cast<std::uint8_t>(cursorRow), static_cast<std::uint8_t>(cursorColumn));
            regs.cx = word(cursorStart, cursorEnd);
            break;
        case 0x06:                                          // scroll window up
        case 0x07:                                          // scroll window down
            done = scrollWindow(regs, hi(regs.ax) == 0x06, lastScroll) ? VideoChange::scrolled
                                                                       : VideoChange::emptyScroll;
            break;
        case 0x08: {                                        // character and attribute at cursor
            auto at = static_cast<std::uint32_t>(cellOffset(cursorColumn, cursorRow));
            if (at + 1 < memorySize) regs.ax = word(memory[at + 1], memory[at]);
            break;
        }
        case 0x0F:                                          // current video state
            regs.ax = word(screenColumns, mode);
            setHi(regs.bx, 0);
            break;
        case 0x10:                                          // palette: 03h blink or intensity
            if (al == 0x03 && hasEgaBios()) blink = lo(regs.bx) != 0;
            break;
        case 0x11:                                          // character generator: 30h font info
            if (al == 0x30 && hasEgaBios()) {
                setLo(regs.dx, static_cast<std::uint8_t>(rows - 1));
                regs.cx = rows > 25 ? 8 : 16;
            }
            break;
        case 0x12: alternateSelect(regs); break;            // alternate select
        case 0x1C:                                          // state save/restore: VGA only
            if (adapter == Adapter::vga) {
                setLo(regs.ax, 0x1C);
                regs.bx = 0x000D;                           // buffer size in 64-byte blocks
            }
            break;
        default: break;
    }
    return done;
}

}  // namespace pc
