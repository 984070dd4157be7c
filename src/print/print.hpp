// The print job: the dialogue on the bottom row and the page loop that sends
// the lines in view or the whole body to the printer (LPT1) or to a file.
#pragma once

#include <cstdint>

#include "viewer/console.hpp"
#include "viewer/state.hpp"

namespace print {

// The print job's settings; `= {}` puts them back to these start values.
struct PrintSettings {
    bool toFile = false;            // the output goes to a file
    bool screenOnly = false;        // only the lines in view are sent
    bool epsonCodes = true;         // printer: style codes become Epson commands
    bool styleCodesToFile = true;   // file: style codes are written as bytes
    bool writeFailed = false;       // the latest emitByte met an output error
    std::uint8_t stylesOn = 0;      // printer: underline (bit 0), emphasis (1), italic (2) switched on
    viewer::TextFile printOutput;
};
extern PrintSettings job;

void printJob(viewer::ViewerState& s);
bool printerReady();
void printPageHeader(viewer::ViewerState& s);

// Translates one manuscript byte into printer or file output.
void emitByte(std::uint8_t b);
void emitEscape(const viewer::ShortString<2>& code);
// Printer: the off codes of the styles still on, so that the printer is back
// in its normal state for whatever it prints next.
void endStyles();

}  // namespace print
