// The web PC's video: memory, the two CGA ports and int 10h, each adapter
// answering the probes its real counterpart answers.
#include "web/pc.hpp"

namespace web {

Screen screen;
std::uint8_t videoMemory[pc::colourMemorySize];

namespace {

// Port 3DAh as the CGA drives it: bit 0 during each horizontal retrace,
// bits 3 and 0 during the vertical one; the pattern repeats, so every wait
// for a change of bit 0 ends within a few reads.
constexpr std::uint8_t retracePattern[] = {0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
                                           0x00, 0x01, 0x00, 0x00, 0x09, 0x09, 0x00, 0x01};
std::uint8_t retracePhase = 0;

bool mono() { return screen.adapter == pc::Adapter::mda; }
bool hasEgaBios() { return screen.adapter >= pc::Adapter::ega; }

std::uint32_t cellAt(int column, int row) { return static_cast<std::uint32_t>(pc::cellOffset(column, row)); }

void fill(std::uint8_t attr) {
    for (std::uint32_t i = 0; i + 1 < sizeof videoMemory; i += 2) {
        videoMemory[i] = ' ';
        videoMemory[i + 1] = attr;
    }
}

void setMode(std::uint8_t mode) {
    // A mono adapter knows only mode 7, a colour one every mode but 7; text
    // modes only, so a graphics mode request sets mode 3.
    if (mono()) mode = 7;
    else if (mode > 3) mode = 3;
    screen.mode = mode;
    screen.rows = pc::minRows;
    fill(0x07);
    screen.cursorRow = screen.cursorColumn = 0;
    screen.cursorStart = mono() ? 12 : 6;
    screen.cursorEnd = mono() ? 13 : 7;
    screen.blink = true;
}

int atMost(int value, int limit) { return value < limit ? value : limit; }

void copyCells(int fromRow, int toRow, int left, int right) {
    std::uint32_t from = cellAt(left, fromRow), to = cellAt(left, toRow);
    for (int i = 0; i < (right - left + 1) * 2; ++i) videoMemory[to + i] = videoMemory[from + i];
}

void blankCells(int row, int left, int right, std::uint8_t attr) {
    for (int c = left; c <= right; ++c) {
        videoMemory[cellAt(c, row)] = ' ';
        videoMemory[cellAt(c, row) + 1] = attr;
    }
}

// int 10h 06h and 07h: the window CH,CL..DH,DL moves up or down by AL rows
// (0 or the window's height and more: blanked), new rows in attribute BH.
void scrollWindow(const pc::Registers& regs, bool up) {
    ++screen.activity;
    int top = pc::hi(regs.cx), left = pc::lo(regs.cx);
    int bottom = atMost(pc::hi(regs.dx), screen.rows - 1);
    int right = atMost(pc::lo(regs.dx), pc::screenColumns - 1);
    if (top > bottom || left > right) return;
    int lines = pc::lo(regs.ax);
    if (lines >= bottom - top + 1) lines = 0;
    std::uint8_t attr = pc::hi(regs.bx);
    if (lines == 0) {
        for (int r = top; r <= bottom; ++r) blankCells(r, left, right, attr);
    } else if (up) {
        for (int r = top; r + lines <= bottom; ++r) copyCells(r + lines, r, left, right);
        for (int r = bottom - lines + 1; r <= bottom; ++r) blankCells(r, left, right, attr);
    } else {
        for (int r = bottom; r - lines >= top; --r) copyCells(r - lines, r, left, right);
        for (int r = top; r < top + lines; ++r) blankCells(r, left, right, attr);
    }
}

// int 10h 12h: EGA information (BL = 10h) and video addressing (BL = 32h).
void alternateSelect(pc::Registers& regs) {
    pc::Adapter a = screen.adapter;
    if (pc::lo(regs.bx) == 0x10 && (a == pc::Adapter::ega || a == pc::Adapter::vga)) {
        regs.bx = 0x0003;  // colour, 256 KB
        regs.cx = 0x0009;  // feature bits, switches
    } else if (pc::lo(regs.bx) == 0x32 && (a == pc::Adapter::vga || a == pc::Adapter::mcga)) {
        pc::setLo(regs.ax, 0x12);  // video addressing enabled
    }
}

}  // namespace

void powerOn(pc::Adapter adapter, int rows, std::uint8_t attr) {
    screen = Screen{};
    screen.adapter = adapter;
    rows = rows < pc::minRows ? pc::minRows : atMost(rows, pc::maxRows);
    screen.rows = static_cast<std::uint8_t>(hasEgaBios() ? rows : pc::minRows);
    screen.mode = mono() ? 7 : 3;
    screen.cursorStart = mono() ? 12 : 6;
    screen.cursorEnd = mono() ? 13 : 7;
    fill(attr);
}

std::uint32_t videoMemorySize() { return mono() ? pc::monoMemorySize : pc::colourMemorySize; }

void videoBios(pc::Registers& regs) {
    std::uint8_t al = pc::lo(regs.ax);
    switch (pc::hi(regs.ax)) {
        case 0x00: setMode(al); break;                      // set video mode
        case 0x01:                                          // set cursor shape
            screen.cursorStart = pc::hi(regs.cx);
            screen.cursorEnd = pc::lo(regs.cx);
            break;
        case 0x02:                                          // set cursor position, page 0
            if (pc::hi(regs.bx) == 0) {
                screen.cursorRow = pc::hi(regs.dx);
                screen.cursorColumn = pc::lo(regs.dx);
            }
            break;
        case 0x03:                                          // cursor position and shape
            regs.dx = pc::word(screen.cursorRow, screen.cursorColumn);
            regs.cx = pc::word(screen.cursorStart, screen.cursorEnd);
            break;
        case 0x06: scrollWindow(regs, true); break;         // scroll window up
        case 0x07: scrollWindow(regs, false); break;        // scroll window down
        case 0x08: {                                        // character and attribute at cursor
            std::uint32_t at = cellAt(screen.cursorColumn, screen.cursorRow);
            if (at + 1 < videoMemorySize()) regs.ax = pc::word(videoMemory[at + 1], videoMemory[at]);
            break;
        }
        case 0x0F:                                          // current video state
            regs.ax = pc::word(pc::screenColumns, screen.mode);
            pc::setHi(regs.bx, 0);
            break;
        case 0x10:                                          // palette: 03h blink or intensity
            if (al == 0x03 && hasEgaBios()) screen.blink = pc::lo(regs.bx) != 0;
            break;
        case 0x11:                                          // character generator: 30h font info
            if (al == 0x30 && hasEgaBios()) {
                pc::setLo(regs.dx, static_cast<std::uint8_t>(screen.rows - 1));
                regs.cx = screen.rows > 25 ? 8 : 16;
            }
            break;
        case 0x12: alternateSelect(regs); break;            // alternate select
        case 0x1C:                                          // state save/restore: VGA only
            if (screen.adapter == pc::Adapter::vga) {
                pc::setLo(regs.ax, 0x1C);
                regs.bx = 0x000D;                           // buffer size in 64-byte blocks
            }
            break;
        default: break;
    }
}

}  // namespace web

namespace pc {

void storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    if (segment != videoSegment() || offset >= web::videoMemorySize()) return;
    ++web::screen.activity;
    web::videoMemory[offset] = value;
}

void storeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    if (segment != videoSegment() || offset + 1u >= web::videoMemorySize()) return;
    ++web::screen.activity;
    web::videoMemory[offset] = lo(value);
    web::videoMemory[offset + 1u] = hi(value);
}

std::uint8_t inPort(std::uint16_t port) {
    if (port != cgaStatusPort || web::mono()) return 0xFF;  // nothing else answers
    ++web::screen.activity;
    return web::retracePattern[web::retracePhase++ % sizeof web::retracePattern];
}

void outPort(std::uint16_t port, std::uint8_t value) {
    if (port == cgaModePort && web::screen.adapter == Adapter::cga) web::screen.blink = (value & 0x20) != 0;
}

// The page's PC has no interrupts of its own to hold off.
void disableInterrupts() {}
void enableInterrupts() {}

std::uint16_t videoSegment() { return web::screen.mode == 7 ? monoSegment : colourSegment; }

}  // namespace pc
