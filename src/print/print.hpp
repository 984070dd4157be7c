// The print job: the dialogue on the bottom row and the page loop that sends
// the lines in view or the whole body to the printer (LPT1) or to a file.
#pragma once

#include <cstdint>

#include "viewer/console.hpp"
#include "viewer/state.hpp"

namespace print {

extern bool toFile;            // the output goes to a file
extern bool screenOnly;        // only the lines in view are sent
extern bool epsonCodes;        // printer: style codes become Epson commands
extern bool styleCodesToFile;  // file: style codes are written as bytes
extern bool writeFailed;       // the latest emitByte met an output error
extern viewer::TextFile printOutput;

void printJob(viewer::ViewerState& s);
bool printerReady();
void printPageHeader(viewer::ViewerState& s);

// Translates one manuscript byte into printer or file output.
void emitByte(std::uint8_t b);
void emitEscape(const viewer::ShortString<2>& code);

void resetPrintSettings();

}  // namespace print
