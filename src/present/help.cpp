#include "present/help.hpp"

#include "present/render.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

namespace present {

namespace {

using viewer::ShortString;
using viewer::String;

// The box has the same place on every screen height: rows 3..22, columns
// 15..64, with its shadow one row below and one column to the left.
constexpr std::uint8_t boxTop = 3, boxBottom = 22;
constexpr std::uint8_t boxLeft = 15, boxWidth = 50;
constexpr std::uint8_t shadowColumn = boxLeft - 1;
constexpr std::uint8_t shadowRow = boxBottom + 1;
constexpr std::uint8_t shadowChar = 178;  // the dense dotted block

// Colours: white and yellow on blue on a colour adapter, plain bright
// white and yellow on a monochrome one; the shadow is the same on both.
constexpr std::uint8_t white = 15, yellow = 14, blue = 1, black = 0, lightGrey = 7;

// A text line of the box: where it goes and whether it is a heading.
struct HelpLine {
    std::uint8_t column, row;
    const char* text;
    bool heading;
};

constexpr const char* printKeyText = "<P>rint : ";
constexpr const char* printWhatText = "to send text to printer";
constexpr const char* printFileText = " OR file";

// Byte 249 is the small bullet of code page 437.
constexpr HelpLine headLines[] = {
    {36, 4, "- Help -", true},
    {18, 5, "          \xF9MARVOLIN\xF9 ZOK mcmxcvi           ", true},
    {22, 6, " Knowledge is power...equip thyself ", true},
};
constexpr std::uint8_t printLineColumn = 20, printLineRow = 8;
constexpr HelpLine findLines[] = {
    {20, 10, "<F>ind  : find text within the document", false},
    {20, 12, "<R>epeat: repeat last find operation", false},
};
constexpr HelpLine pickLines[] = {
    {20, 14, "Alt-0   : move to main menu", false},
    {20, 16, "Alt-1 .. Alt-9 : move directly to main", false},
    {37, 17, "menu picks", false},
};
constexpr HelpLine homeEndLines[] = {
    {20, 14, "Home    : go to start of document", false},
    {20, 16, "End     : go to end of document", false},
};
constexpr HelpLine closingLines[] = {
    {19, 19, "Colors: run program with parameter of 0..18", false},
    {31, 20, "for different colors", false},
    {26, 22, "- Press any key to exit help -", true},
};

struct HelpAttrs {
    std::uint8_t box, title, shadow;
};

HelpAttrs chooseAttrs() {
    std::uint8_t background = screen::isColourAdapter() ? blue : black;
    return {screen::attrOf(white, background), screen::attrOf(yellow, background), screen::attrOf(black, lightGrey)};
}

template <unsigned N>
void writeLines(const HelpLine (&lines)[N], const HelpAttrs& a) {
    for (const HelpLine& l : lines) screen::writeAt(l.column, l.row, l.heading ? a.title : a.box, l.text);
}

void drawBox(const HelpAttrs& a) {
    String fill = screen::repeatChar(' ', boxWidth);
    for (std::uint8_t row = boxTop; row <= boxBottom; ++row) screen::writeAt(boxLeft, row, a.box, fill);
    String shade = screen::repeatChar(shadowChar, 1);
    for (std::uint8_t row = boxTop + 1; row <= boxBottom; ++row) screen::writeAt(shadowColumn, row, a.shadow, shade);
    screen::writeAt(shadowColumn, shadowRow, a.shadow, screen::repeatChar(shadowChar, boxWidth));
}

void drawText(const HelpAttrs& a) {
    writeLines(headLines, a);
    // The print line shows whether or not printing is offered; only the
    // file part depends on the header.
    ShortString<40> what = printWhatText;
    if (viewer::fileAllowed) what.append(printFileText);
    String printLine = printKeyText;
    printLine.append(what);
    screen::writeAt(printLineColumn, printLineRow, a.box, printLine);
    writeLines(findLines, a);
    if (viewer::hasPicks()) writeLines(pickLines, a);
    else writeLines(homeEndLines, a);
    writeLines(closingLines, a);
}

// Waits for a key without the idle call, then takes every key in the
// buffer: the one that closes the box and all typed ahead are used up here.
void swallowKeys() {
    while (!viewer::keyAvailable()) {
    }
    while (viewer::keyAvailable()) viewer::readKey();
}

}  // namespace

void showHelp(viewer::ViewerState& s) {
    HelpAttrs attrs = chooseAttrs();
    drawBox(attrs);
    drawText(attrs);
    swallowKeys();
    // Back to the line above the top row, and the same view again.
    s.lineNo = static_cast<std::uint16_t>(s.lineNo - screen::viewRows());
    s.drawPos = s.lineStart[s.lineNo + 1];
    drawPage(s);
}

}  // namespace present
