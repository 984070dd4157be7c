// The manuscript block: the one document this reader carries, stored in the
// program's own initialised data.
//
// Layout in memory and in the executable file (no padding):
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

namespace viewer {

inline constexpr std::uint16_t manuscriptCapacity = 20000;
inline constexpr char manuscriptSignature[17] = "FOLIO-MANUSCRIPT";
inline constexpr std::uint32_t manuscriptBlockSize = 16 + 2 + manuscriptCapacity;
inline constexpr char manuscriptSection[] = ".folio.manuscript";

struct ManuscriptBlock {
    char signature[16];                          // manuscriptSignature, no NUL
    std::uint16_t manuscriptLength;              // last text position + 1
    std::uint8_t manuscriptText[manuscriptCapacity];
};
static_assert(sizeof(ManuscriptBlock) == manuscriptBlockSize, "block must not be padded");

extern ManuscriptBlock manuscript;

}  // namespace viewer
