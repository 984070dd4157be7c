// Cursor control: position through the console's services, shape through
// the BIOS. The visible cursor is the adapter's underline: scan lines 12..13
// on a monochrome adapter, 6..7 on colour ones; hidden is start 14, end 0.
#pragma once

#include <cstdint>

namespace screen {

extern std::uint8_t cursorOnStart;  // 12 on monochrome, 6 on colour adapters

struct CursorInfo {
    std::uint8_t column, row;          // 1-based, from the screen's top-left corner
    std::uint8_t startLine, endLine;   // bits 4-7 dropped
};

void initCursor();
void cursorGoto(std::uint8_t column, std::uint8_t row);  // window-relative, 1-based
std::uint8_t cursorColumn();
std::uint8_t cursorRow();
CursorInfo readCursor();
void setCursorShape(std::uint8_t startLine, std::uint8_t endLine);
void cursorOn();
void cursorOff();

}  // namespace screen
