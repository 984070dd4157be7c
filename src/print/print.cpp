#include "print/print.hpp"

namespace print {

bool toFile = false;
bool screenOnly = false;
bool epsonCodes = true;
bool styleCodesToFile = true;
bool writeFailed = false;
viewer::TextFile printOutput;

void resetPrintSettings() {
    toFile = false;
    screenOnly = false;
    epsonCodes = true;
    styleCodesToFile = true;
    writeFailed = false;
    printOutput = viewer::TextFile{};
}

// Placeholder until the print job is built.
void printJob(viewer::ViewerState&) {}
bool printerReady() { return false; }
void printPageHeader(viewer::ViewerState&) {}
void emitByte(std::uint8_t) {}
void emitEscape(const viewer::ShortString<2>&) {}

}  // namespace print
