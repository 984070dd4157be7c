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
// ESC "E" / "F" emphasised printing, ESC "4" / "5" italics. The order of
// the table is the order of the bits in PrintSettings::stylesOn.
struct EpsonStyle {
    std::uint8_t on, off;                // the manuscript's style codes
    std::uint8_t onCode[2], offCode[2];  // what follows ESC
    std::uint8_t codeLength;
};
constexpr EpsonStyle epsonStyles[] = {
    {viewer::underlineOn, viewer::underlineOff, {'-', 1}, {'-', 0}, 2},
    {viewer::emphasisOn, viewer::emphasisOff, {'E'}, {'F'}, 1},
    {viewer::italicOn, viewer::italicOff, {'4'}, {'5'}, 1},
};

viewer::ShortString<2> code(const std::uint8_t* bytes, std::uint8_t length) {
    viewer::ShortString<2> c;
    c.assign(bytes, length);
    return c;
}

// Sends the style's command and keeps in stylesOn what the printer has on.
void emitPrinterStyle(std::uint8_t b) {
    for (unsigned i = 0; i < sizeof epsonStyles / sizeof epsonStyles[0]; ++i) {
        const EpsonStyle& style = epsonStyles[i];
        auto bit = static_cast<std::uint8_t>(1u << i);
        if (b == style.on) {
            emitEscape(code(style.onCode, style.codeLength));
            job.stylesOn |= bit;
        } else if (b == style.off) {
            emitEscape(code(style.offCode, style.codeLength));
            job.stylesOn &= static_cast<std::uint8_t>(~bit);
        }
    }
}

}  // namespace

void emitEscape(const viewer::ShortString<2>& code) {
    if (!job.epsonCodes) return;
    viewer::writeChar(job.printOutput, escByte);
    viewer::writeString(job.printOutput, code);
}

void endStyles() {
    for (unsigned i = 0; i < sizeof epsonStyles / sizeof epsonStyles[0]; ++i) {
        if (job.stylesOn & (1u << i)) emitPrinterStyle(epsonStyles[i].off);
    }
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
