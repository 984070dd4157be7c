// Direct video output: characters and attributes stored straight into text
// video memory, and what kind of adapter the PC has.
//
// The screen is 80 columns wide in every mode; the cell at column c, row r
// (both 1-based) lies at pc::cellOffset(c - 1, r - 1) of the video
// segment: the character byte, then its attribute byte (foreground in bits
// 0-3, background in bits 4-7, bit 7 blinking or a bright background).
// Nothing here clips: a string runs on from column 80 to column 1 of the
// next row, and callers keep every write on the screen.
//
// On a CGA each access to video memory waits for a retrace, so that the
// screen shows no snow; MDA, EGA, MCGA and VGA get plain stores.
#pragma once

#include <cstdint>

#include "seam/pc.hpp"
#include "viewer/shortstring.hpp"

namespace screen {

using viewer::String;

inline constexpr std::uint8_t lastColumn = pc::screenColumns;  // columns are 1..80

extern std::uint16_t videoSegment;  // B000h in mode 7, else B800h
extern bool snowCheck;              // wait for a retrace before each access (CGA)

void initDirectVideo();  // runs detectAdapter once at start
void detectAdapter();
std::uint8_t currentVideoMode();  // int 10h, AH = 0Fh
bool hasEgaOrVga();               // the three BIOS probes, first answer decides
bool isColourAdapter();           // videoSegment is B800h

std::uint8_t attrOf(std::uint8_t foreground, std::uint8_t background);

struct CellAddress {
    std::uint16_t segment;
    std::uint16_t offset;
};
CellAddress cellAddress(std::uint8_t column, std::uint8_t row);

// Writes the characters with the attribute into consecutive cells.
void writeAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, const String& text);
// The same for count characters from `chars`.
void writeAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, const std::uint8_t* chars, std::uint8_t count);
// The same for a text of the program's own, up to its first 255 bytes, without a string made of it.
void writeAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, const char* text);
// Writes count cells of the character c with the attribute: the cells and
// stores of writeAt with repeatChar(c, count), without the string.
void fillAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, std::uint8_t c, std::uint8_t count);
// Writes only the characters; the attribute bytes stay.
void writeCharsAt(std::uint8_t column, std::uint8_t row, const String& text);
// Sets only the attribute bytes of count cells.
void fillAttrAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, std::uint16_t count);

String repeatChar(std::uint8_t c, std::uint8_t n);
String upperCaseCopy(const String& text);  // each byte as pc::upperCase gives it

}  // namespace screen
