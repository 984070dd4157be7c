#include "screen/display.hpp"

#include "seam/pc.hpp"
#include "screen/cursor.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

namespace screen {

DisplaySettings display;

namespace {

struct Scheme {
    std::uint8_t normalAttr, highlightAttr, barAttr;
};

// Schemes 1, 3, 6, 8, 10, 14, 15 and 17 use backgrounds 8..15: they show as
// listed only while bright backgrounds are on, and blink on a monochrome
// adapter. Scheme 0 is normal, bright and reverse video on a monochrome one.
constexpr Scheme schemes[schemeCount] = {
    {0x07, 0x0E, 0x70},  //  0 light grey, yellow, black on light grey
    {0x07, 0x0C, 0x80},  //  1 light grey, light red, black on dark grey
    {0x07, 0x0C, 0x40},  //  2 light grey, light red, black on red
    {0x07, 0x0E, 0x80},  //  3 light grey, yellow, black on dark grey
    {0x07, 0x0F, 0x1E},  //  4 light grey, white, yellow on blue
    {0x0F, 0x0E, 0x4F},  //  5 white, yellow, white on red
    {0x02, 0x03, 0x80},  //  6 green, cyan, black on dark grey
    {0x0E, 0x0F, 0x1F},  //  7 yellow, white, white on blue
    {0x03, 0x0F, 0x90},  //  8 cyan, white, black on light blue
    {0x03, 0x0F, 0x30},  //  9 cyan, white, black on cyan
    {0x1F, 0x1E, 0x90},  // 10 white on blue, yellow on blue, black on light blue
    {0x1F, 0x1E, 0x70},  // 11 white on blue, yellow on blue, black on light grey
    {0x1F, 0x1E, 0x30},  // 12 white on blue, yellow on blue, black on cyan
    {0x1E, 0x1F, 0x70},  // 13 yellow on blue, white on blue, black on light grey
    {0x1A, 0x1F, 0x90},  // 14 light green on blue, white on blue, black on light blue
    {0x9F, 0x9E, 0x70},  // 15 white on light blue, yellow on light blue, black on light grey
    {0x5E, 0x5F, 0x40},  // 16 yellow on magenta, white on magenta, black on red
    {0x8F, 0x8E, 0x70},  // 17 white on dark grey, yellow on dark grey, black on light grey
    {0x6E, 0x6F, 0x40},  // 18 yellow on brown, white on brown, black on red
};

constexpr std::uint8_t textMode = 3;
constexpr std::int32_t highestScheme = schemeCount - 1;
constexpr std::uint8_t cgaBrightBackgrounds = 0x09;  // 80x25 text, video on, blink off
constexpr std::uint8_t cgaBlink = 0x29;              // the same with blink bit 5 set

void setIntensity(std::uint8_t blinkOn) { viewer::videoInterrupt(pc::videoBlinkOrBright, blinkOn); }

void restoreBlinkAndCursor() {
    enableBlink(display.adapterClass);
    cursorOn();
}

// The number on the command line: exactly one parameter, 0..18 as a whole
// 32-bit value; anything else ends the program with the list of numbers.
void readSchemeNumber(viewer::ViewerState& s) {
    if (viewer::paramCount() != 1) return;
    s.paramText = viewer::paramStr(1);
    viewer::ParsedNumber n = viewer::parseNumber(s.paramText);
    display.schemeNumber = n.value;
    if (n.errorPos != 0 || display.schemeNumber < 0 || display.schemeNumber > highestScheme) {
        viewer::writeLineEnd(viewer::standardOutput);
        viewer::writeString(viewer::standardOutput, validColoursText);
        viewer::writeNumber(viewer::standardOutput, highestScheme, 0);
        viewer::writeLineEnd(viewer::standardOutput);
        viewer::haltProgram(0);
    }
    applyScheme(static_cast<std::uint8_t>(display.schemeNumber));
}

}  // namespace

void setupDisplay(viewer::ViewerState& s) {
    s.savedAttr = viewer::drawAttr;
    // Whatever ends the program from here on (Esc, Ctrl+Break, a bad
    // colour number) leaves the prompt with blinking and a visible cursor.
    viewer::exitProc = restoreBlinkAndCursor;
    if (currentVideoMode() > 7) viewer::setTextMode(textMode);
    display.screenRows = static_cast<std::uint8_t>(viewer::windowMax.y + 1);
    if (!isColourAdapter()) display.adapterClass = monoClass;
    else display.adapterClass = hasEgaOrVga() ? egaVgaClass : cgaClass;
    enableBrightBackgrounds(display.adapterClass);
    if (isColourAdapter()) {
        display.normalAttr = defaultScheme.normalAttr;
        display.highlightAttr = defaultScheme.highlightAttr;
        display.barAttr = defaultScheme.barAttr;
    } else {
        applyScheme(0);
    }
    readSchemeNumber(s);
    cursorOff();
}

void applyScheme(std::uint8_t number) {
    if (number >= schemeCount) return;
    display.normalAttr = schemes[number].normalAttr;
    display.highlightAttr = schemes[number].highlightAttr;
    display.barAttr = schemes[number].barAttr;
}

void enableBrightBackgrounds(std::uint8_t adapter) {
    if (adapter == cgaClass) pc::outPort(pc::cgaModePort, cgaBrightBackgrounds);
    else if (adapter == egaVgaClass) setIntensity(0);
}

void enableBlink(std::uint8_t adapter) {
    if (adapter == cgaClass) pc::outPort(pc::cgaModePort, cgaBlink);
    else if (adapter == egaVgaClass) setIntensity(1);
}

// The screen blank in the start-up attribute with the cursor at its corner;
// the exit procedure then puts blinking and the cursor back, as after any
// other end.
void shutdownDisplay(viewer::ViewerState& s) {
    viewer::drawAttr = s.savedAttr;
    for (unsigned row = 1; row <= display.screenRows; ++row) fillAt(1, static_cast<std::uint8_t>(row), viewer::drawAttr, ' ', lastColumn);
    cursorGoto(1, 1);
    viewer::exitProc = restoreBlinkAndCursor;
    viewer::haltProgram(0);
}

}  // namespace screen
