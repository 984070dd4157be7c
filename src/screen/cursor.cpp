/*
 * Moves the cursor through the console, and reads or shapes it through the video interrupt.
 * initCursor picks the start line from videoSegment, so that must be settled first. cursorOn joins
 * this start line to the adapter's end line.
 */
#include "screen/cursor.hpp"

#include "seam/pc.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

namespace screen {

std::uint8_t cursorOnStart = 6;

namespace {

constexpr std::uint8_t monoStart = 12, monoEnd = 13;
constexpr std::uint8_t colourStart = 6, colourEnd = 7;
constexpr std::uint16_t hiddenShape = 0x0E00;  // start 14, end 0

bool isMono() { return videoSegment == pc::monoSegment; }

}  // namespace

void initCursor() {
    cursorOnStart = isMono() ? monoStart : colourStart;
    readCursor();
}

void cursorGoto(std::uint8_t column, std::uint8_t row) { viewer::consoleGotoXY(column, row); }

std::uint8_t cursorColumn() { return viewer::consoleWhereX(); }

std::uint8_t cursorRow() { return viewer::consoleWhereY(); }

CursorInfo readCursor() {
    pc::Registers state = viewer::videoInterrupt(pc::videoReadState);
    // BH carries the active page from the first call, since each page has its own cursor. DX
    // 0x0B27 then gives column 40, row 12.
    pc::Registers r = viewer::videoInterrupt(pc::videoReadCursor, pc::word(pc::hi(state.bx), 0));
    return {static_cast<std::uint8_t>(pc::lo(r.dx) + 1), static_cast<std::uint8_t>(pc::hi(r.dx) + 1),
            static_cast<std::uint8_t>(pc::hi(r.cx) & 0x0F), static_cast<std::uint8_t>(pc::lo(r.cx) & 0x0F)};
}

void setCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
    // The start line goes in the high byte: 6 and 7 become 0x0607.
    viewer::videoInterrupt(pc::videoSetCursorShape, 0, pc::word(startLine, endLine));
}

void cursorOn() { setCursorShape(cursorOnStart, isMono() ? monoEnd : colourEnd); }

void cursorOff() { setCursorShape(pc::hi(hiddenShape), pc::lo(hiddenShape)); }

}  // namespace screen
