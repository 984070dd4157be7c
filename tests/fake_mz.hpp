// A small DOS program of the tests' own, laid out as the build lays out
// FOLIO.EXE: a header of two paragraphs, the code, then on a paragraph the
// data segment (SS) with the block last, padded to a paragraph; an overlay
// is stored after the load image, where DOS loads nothing.
#pragma once

#include <cstddef>
#include <string>

namespace fixtures {

inline constexpr const char* mzCode = "code";
inline constexpr const char* mzData = "data before the block";

inline void putWord(std::string& file, std::size_t at, std::size_t value) {
    file[at] = static_cast<char>(value & 0xFF);
    file[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline std::string withWord(std::string file, std::size_t at, std::size_t value) {
    putWord(file, at, value);
    return file;
}

inline std::size_t toParagraph(std::size_t n) { return (n + 15) / 16 * 16; }

inline std::string fakeMz(const std::string& block, const std::string& data = mzData, const std::string& overlay = "") {
    std::string file(32, '\0');
    file.replace(0, 2, "MZ");
    file += mzCode;
    file.resize(toParagraph(file.size()), '\0');
    const std::size_t dataAt = file.size();
    file += data + block;
    file.resize(toParagraph(file.size()), '\0');
    putWord(file, 0x02, file.size() % 512);
    putWord(file, 0x04, (file.size() + 511) / 512);
    putWord(file, 0x08, 2);
    putWord(file, 0x0A, 0x200);  // the stack, past the image
    putWord(file, 0x0C, 0x200);
    putWord(file, 0x0E, (dataAt - 32) / 16);
    putWord(file, 0x10, 0x1000);
    putWord(file, 0x18, 0x1C);
    return file + overlay;
}

// Where the block of a fake program starts.
inline std::size_t mzBlockAt(const std::string& data = mzData) {
    return toParagraph(32 + std::string(mzCode).size()) + data.size();
}

}  // namespace fixtures
