// Display set-up at start, the colour schemes, and the shutdown at exit.
//
// The set-up settles a text mode, learns the row count, classifies the
// adapter, turns attribute bit 7 into a bright background, chooses the
// colour scheme (the default, or the number on the command line) and hides
// the cursor. The shutdown undoes it and ends the program with exit code 0.
#pragma once

#include <cstdint>

#include "viewer/state.hpp"

namespace screen {

inline constexpr std::uint8_t monoClass = 1, cgaClass = 2, egaVgaClass = 3;

// The colour-display default, stored as three bytes in this order.
struct DefaultScheme {
    std::uint8_t barAttr, normalAttr, highlightAttr;
};
inline constexpr DefaultScheme defaultScheme = {0x40, 0x07, 0x0C};

// The colour scheme and the screen, settled once by setupDisplay; `= {}`
// puts them back to these start values.
struct DisplaySettings {
    std::uint8_t normalAttr = defaultScheme.normalAttr;        // ordinary manuscript text
    std::uint8_t highlightAttr = defaultScheme.highlightAttr;  // emphasised manuscript text
    std::uint8_t barAttr = defaultScheme.barAttr;              // title row and key bar
    std::uint8_t screenRows = 25;           // 25 on MDA and CGA, the BIOS count on EGA/MCGA/VGA
    std::uint8_t adapterClass = egaVgaClass;  // 1 monochrome, 2 CGA, 3 EGA/MCGA/VGA
    std::int32_t schemeNumber = 0;          // the command-line number after conversion
};
extern DisplaySettings display;

// Rows of manuscript text between the title row and the status row.
inline std::uint16_t viewRows() { return static_cast<std::uint16_t>(display.screenRows - 2); }

inline constexpr std::uint8_t schemeCount = 19;

inline constexpr const char* validColoursText = "Valid colours 0..";

void setupDisplay(viewer::ViewerState& s);
void applyScheme(std::uint8_t number);  // 0..18
void enableBrightBackgrounds(std::uint8_t adapterClass);
void enableBlink(std::uint8_t adapterClass);
[[noreturn]] void shutdownDisplay(viewer::ViewerState& s);

}  // namespace screen
