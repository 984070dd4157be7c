// The manuscript format: the block this reader carries in its own
// executable, the bytes with a meaning in its text, and the limits the
// text keeps. The reader reads by these facts, and the tools (the compiler,
// the decompiler, the binder), the fuzz harnesses and the tests write and
// check by them, so that none of them can drift from the others. Plain
// constants on <cstdint> only: the reader's freestanding builds (DOS, the
// web page) compile this header as the terminal build does.
//
// The block, in memory and in the executable file (no padding):
//   offset 0   16 bytes  manuscriptSignature, "FOLIO-MANUSCRIPT", marks the
//                        block so that the binder can find and replace it
//   offset 16   2 bytes  manuscriptLength, little-endian: one more than the
//                        position of the last text byte (2..20000)
//   offset 18  20000     manuscriptText: code page 437 text, position 1 is
//                        byte 0; every byte from position manuscriptLength
//                        up to 20000 is a blank
//
// In an ELF program the block is the whole of a section of its own,
// manuscriptSection, so that the binder finds it by the program's headers
// and never by text that a manuscript may quote; in the web page's
// WebAssembly module it is a data segment of its own.
//
// The reader only reads the block, through 1-based positions. The block is
// defined in a generated translation unit of its own and is not const, so
// the compiler never folds its contents into code: a binder that patches the
// block in a built executable changes what the reader shows.
#pragma once

#include <cstdint>

#include "seam/pc.hpp"

namespace viewer {

// ---------------------------------------------------------------------------
// The block.

inline constexpr std::uint16_t manuscriptCapacity = 20000;
inline constexpr char manuscriptSignature[17] = "FOLIO-MANUSCRIPT";
inline constexpr std::uint32_t signatureLength = 16;
inline constexpr std::uint32_t lengthOffset = 16;  // of manuscriptLength in the block
inline constexpr std::uint32_t textOffset = 18;    // of manuscriptText
inline constexpr std::uint32_t manuscriptBlockSize = textOffset + manuscriptCapacity;
inline constexpr char manuscriptSection[] = ".folio.manuscript";

struct ManuscriptBlock {
    char signature[signatureLength];             // manuscriptSignature, no NUL
    std::uint16_t manuscriptLength;              // last text position + 1
    std::uint8_t manuscriptText[manuscriptCapacity];
};
static_assert(sizeof(ManuscriptBlock) == manuscriptBlockSize, "block must not be padded");

extern ManuscriptBlock manuscript;

// ---------------------------------------------------------------------------
// The bytes with a meaning in the text.

inline constexpr std::uint8_t lineEnd = 13;
inline constexpr std::uint8_t tabByte = 9;
// A marker: the decimal number of a body line follows it, hidden on the screen.
inline constexpr std::uint8_t pickMarker = 15;

// The six style codes: on and off for underlined, emphasised and italic text.
inline constexpr std::uint8_t underlineOn = 3, underlineOff = 4;
inline constexpr std::uint8_t emphasisOn = 6, emphasisOff = 5;
inline constexpr std::uint8_t italicOn = 16, italicOff = 17;

constexpr bool isStyleCode(std::uint8_t b) {
    return b == underlineOn || b == underlineOff || b == emphasisOn || b == emphasisOff || b == italicOn ||
           b == italicOff;
}
constexpr bool isStyleOn(std::uint8_t b) { return b == underlineOn || b == emphasisOn || b == italicOn; }
constexpr bool isDigitByte(std::uint8_t b) { return pc::isDigit(b); }

// The header line: its first byte names its kind, the rest up to the first
// line end is the title. A text that starts with any other byte has none.
inline constexpr std::uint8_t headerPrint = 'p';  // the text may be printed
inline constexpr std::uint8_t headerFile = 'f';   // printed, or saved to a file
inline constexpr std::uint8_t headerTitle = '#';  // a title, no printing

constexpr bool isHeaderKind(std::uint8_t b) { return b == headerPrint || b == headerFile || b == headerTitle; }

// ---------------------------------------------------------------------------
// The limits.

// The last position is always a blank, which ends every scan of the text.
inline constexpr std::uint16_t maxTextLength = manuscriptCapacity - 1;
// The line table: one entry for the first body line, one after each line
// end, and one past the last line; so 7000 entries take 6998 line ends.
inline constexpr std::uint16_t lineStartCapacity = 7000;
inline constexpr std::uint16_t maxBodyLineEnds = lineStartCapacity - 2;
// A body line fills at most the 80 columns of the screen; the title stops
// one short, since column 80 of the title row stays blank. A tab counts 8
// columns; style codes, markers and their digits none.
inline constexpr std::uint8_t maxLineColumns = 80;
inline constexpr std::uint8_t maxTitleColumns = 79;
inline constexpr std::uint8_t tabWidth = 8;
// The first five digits behind a marker make its line number; the reader
// reads past further ones.
inline constexpr std::uint8_t countedMarkerDigits = 5;
// Menu picks: the first nine markers on body lines 1 to 99.
inline constexpr std::uint8_t pickCapacity = 9;
inline constexpr std::uint16_t pickLineLimit = 100;

}  // namespace viewer
