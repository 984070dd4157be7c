/*
 * Turns 1-based screen positions into offsets in text video memory and stores characters and
 * attributes there. detectAdapter settles the segment and whether stores wait for a retrace;
 * cellAddress and the writers read those two shared values, so it has to run before drawing. Whole
 * cells go out as one block when no wait is needed, while writes of only characters or only
 * attributes go byte by byte.
 */
#include "screen/video.hpp"

#include "seam/pc.hpp"
#include "viewer/console.hpp"

namespace screen {

// Until detectAdapter runs, stores go to B800h without waiting.
std::uint16_t videoSegment = pc::colourSegment;
bool snowCheck = false;

namespace {

constexpr std::uint8_t monoMode = 7;
// waitForRetrace returns with interrupts off, so nothing can delay the store past the retrace;
// they are turned on again after each cell.
void storeCellWord(CellAddress& at, std::uint16_t value) {
    if (snowCheck) {
        viewer::waitForRetrace();
        pc::storeWord(at.segment, at.offset, value);
        pc::enableInterrupts();
    } else {
        pc::storeWord(at.segment, at.offset, value);
    }
    at.offset = static_cast<std::uint16_t>(at.offset + 2);
}

// byteOffset 0 is the character, 1 the attribute. The step is still a whole cell, so the other
// byte is left alone.
void storeCellByte(CellAddress& at, std::uint16_t byteOffset, std::uint8_t value) {
    if (snowCheck) {
        viewer::waitForRetrace();
        pc::storeByte(at.segment, static_cast<std::uint16_t>(at.offset + byteOffset), value);
        pc::enableInterrupts();
    } else {
        pc::storeByte(at.segment, static_cast<std::uint16_t>(at.offset + byteOffset), value);
    }
    at.offset = static_cast<std::uint16_t>(at.offset + 2);
}

}  // namespace

void initDirectVideo() { detectAdapter(); }

// Run this after viewer::initRunTime, which clears checkSnow, and after the text mode is set,
// since the answer holds for the current mode.
void detectAdapter() {
    if (currentVideoMode() == monoMode) {
        videoSegment = pc::monoSegment;
        snowCheck = false;
    } else {
        videoSegment = pc::colourSegment;
        snowCheck = !hasEgaOrVga();
    }
    // The console's own output (the line number of the status row, a
    // message at the exit) waits as direct video output does.
    viewer::checkSnow = snowCheck;
}

std::uint8_t currentVideoMode() { return pc::lo(viewer::videoInterrupt(pc::videoReadState).ax); }

// AL goes in as 0 and CX as FFFFh, so a BIOS that leaves the registers unchanged matches none of
// the probes.
bool hasEgaOrVga() {
    // VGA: state save/restore answers with AL = 1Ch.
    if (pc::lo(viewer::videoInterrupt(pc::videoStateSize, 0, 0x0007).ax) == 0x1C) return true;
    // VGA and MCGA: enable video addressing answers with AL = 12h.
    if (pc::lo(viewer::videoInterrupt(pc::videoAlternateSelect, 0x0032).ax) == 0x12) return true;
    // EGA: the information call changes CX.
    return viewer::videoInterrupt(pc::videoAlternateSelect, 0x0010, 0xFFFF).cx != 0xFFFF;
}

bool isColourAdapter() { return videoSegment == pc::colourSegment; }

// Foreground 14 on background 1 gives 1Eh. A foreground above 15 would spill into the background
// bits.
std::uint8_t attrOf(std::uint8_t foreground, std::uint8_t background) {
    return static_cast<std::uint8_t>(((background * 16) | foreground) & 0xFF);
}

// Column 1, row 2 gives offset (1 * 80 + 0) * 2 = 160.
CellAddress cellAddress(std::uint8_t column, std::uint8_t row) {
    return {videoSegment, static_cast<std::uint16_t>(pc::cellOffset(column - 1, row - 1))};
}

// Without the retrace wait a run of cells goes to the PC in one call, the
// words built first; on a CGA each cell waits and is stored on its own.
void writeAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, const std::uint8_t* chars, std::uint8_t count) {
    CellAddress at = cellAddress(column, row);
    if (count == 0) return;
    if (snowCheck) {
        for (unsigned i = 0; i < count; ++i) storeCellWord(at, pc::word(attr, chars[i]));
        return;
    }
    // count is one byte, so 255 words hold the longest run.
    std::uint16_t words[255];
    for (unsigned i = 0; i < count; ++i) words[i] = pc::word(attr, chars[i]);
    pc::storeWords(at.segment, at.offset, words, count);
}

void writeAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, const String& text) {
    writeAt(column, row, attr, text.data(), text.length());
}

void writeAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, const char* text) {
    unsigned n = 0;
    while (n < String::capacity && text[n] != '\0') ++n;
    writeAt(column, row, attr, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint8_t>(n));
}

void fillAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, std::uint8_t c, std::uint8_t count) {
    CellAddress at = cellAddress(column, row);
    if (count == 0) return;
    std::uint16_t value = pc::word(attr, c);
    if (snowCheck) {
        for (unsigned i = 0; i < count; ++i) storeCellWord(at, value);
        return;
    }
    pc::fillWords(at.segment, at.offset, value, count);
}

void writeCharsAt(std::uint8_t column, std::uint8_t row, const String& text) {
    CellAddress at = cellAddress(column, row);
    for (unsigned i = 1; i <= text.length(); ++i) storeCellByte(at, 0, text.at(i));
}

// The 16-bit count lets one call recolour a full screen, 80 * 25 = 2000 cells.
void fillAttrAt(std::uint8_t column, std::uint8_t row, std::uint8_t attr, std::uint16_t count) {
    CellAddress at = cellAddress(column, row);
    for (std::uint16_t i = 0; i < count; ++i) storeCellByte(at, 1, attr);
}

String repeatChar(std::uint8_t c, std::uint8_t n) {
    String out;
    for (unsigned i = 0; i < n; ++i) out.append(c);
    return out;
}

// Bytes are replaced one for one, so a position in the copy is the same position in text.
String upperCaseCopy(const String& text) {
    String out = text;
    for (unsigned i = 1; i <= out.length(); ++i) out.setAt(i, pc::upperCase(out.at(i)));
    return out;
}

}  // namespace screen
