// The byte translation of the print job: every manuscript byte on its way to
// the printer or to a file goes through emitByte.
//
// On the printer the six style codes become Epson ESC/P commands, or vanish
// when the user did not ask for them; in a file they are kept as bytes or
// left out. Both ways a line end becomes CR LF and a tab eight blanks, since
// neither a printer nor a file knows the screen's tab column.
#include "print/print.hpp"

namespace print {

namespace {

constexpr std::uint8_t escByte = 27;
constexpr std::uint8_t tabBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// ESC/P: ESC "-" n switches underlining (n is the byte 1 or 0, not a digit),
// ESC "E" / "F" emphasised printing, ESC "4" / "5" italics.
constexpr std::uint8_t underlineOnCode[] = {'-', 1};
constexpr std::uint8_t underlineOffCode[] = {'-', 0};
constexpr std::uint8_t emphasisOnCode[] = {'E'};
constexpr std::uint8_t emphasisOffCode[] = {'F'};
constexpr std::uint8_t italicOnCode[] = {'4'};
constexpr std::uint8_t italicOffCode[] = {'5'};

template <unsigned N>
viewer::ShortString<2> code(const std::uint8_t (&bytes)[N]) {
    viewer::ShortString<2> c;
    c.assign(bytes, N);
    return c;
}

void emitPrinterStyle(std::uint8_t b) {
    switch (b) {
        case viewer::underlineOn: emitEscape(code(underlineOnCode)); break;
        case viewer::underlineOff: emitEscape(code(underlineOffCode)); break;
        case viewer::emphasisOn: emitEscape(code(emphasisOnCode)); break;
        case viewer::emphasisOff: emitEscape(code(emphasisOffCode)); break;
        case viewer::italicOn: emitEscape(code(italicOnCode)); break;
        case viewer::italicOff: emitEscape(code(italicOffCode)); break;
        default: break;
    }
}

}  // namespace

void emitEscape(const viewer::ShortString<2>& code) {
    if (!job.epsonCodes) return;
    viewer::writeChar(job.printOutput, escByte);
    viewer::writeString(job.printOutput, code);
}

void emitByte(std::uint8_t b) {
    if (b == viewer::lineEnd) {
        viewer::writeLineEnd(job.printOutput);
    } else if (b == viewer::tabByte) {
        viewer::writeBytes(job.printOutput, tabBlanks, sizeof tabBlanks);
    } else if (viewer::isStyleCode(b)) {
        if (!job.toFile) emitPrinterStyle(b);
        else if (job.styleCodesToFile) viewer::writeChar(job.printOutput, b);
    } else {
        viewer::writeChar(job.printOutput, b);
    }
    // Also after a byte that wrote nothing: an error left pending by an
    // earlier write on the output (a header, a buffer flushed late) shows
    // here, at the next byte of the text.
    job.writeFailed = viewer::ioResult() != 0;
}

}  // namespace print
