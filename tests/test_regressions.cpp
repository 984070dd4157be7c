// Inputs on which the fuzzing once found the reader, or its checks, at
// fault, replayed through the same harness: the whole program on the
// script host with the checks between keys. Each case names what it broke.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../fuzz/reader_harness.hpp"

namespace {

struct FuzzCase {
    const char* what;
    std::vector<std::uint8_t> input;
};

// Input layout: adapter, rows, flags, colour, raw manuscript length (two
// bytes), the raw manuscript, then the keys (see decodeReaderCase).
const FuzzCase readerCases[] = {
    // A text whose last byte is 'H' (72, the Up arrow's code) leaves ch at
    // 72, so the rows past the end are drawn as text: blank, but drawPos
    // moves on one byte a row past the end of the text.
    {"CGA, the one-byte text \"H\" without a line end", {0x10, 0, 0, 'H', 'H', 'H', 'H'}},
};

// The same at the far end: a full 19999-byte text of some fifty lines
// (mostly style codes, which take no column) ending in 'H', on a 100-row
// VGA screen: the rows past the end take drawPos beyond the 20000 bytes of
// the block, where no byte may be read.
std::vector<std::uint8_t> fullTextEndingInH() {
    std::string line = std::string(10, 'x') + std::string(390, '\x05') + '\r';
    std::string text;
    for (int i = 0; i < 49; ++i) text += line;
    text += std::string(19999 - text.size(), 'H');
    std::string head = {4, static_cast<char>(151), 0, 0, static_cast<char>(text.size() & 0xFF),
                        static_cast<char>(text.size() >> 8)};
    std::string keys = {12, 6, 5, 11, 15, 0};  // End, Down, Up, Home, F1, Esc
    std::string all = head + text + keys;
    return std::vector<std::uint8_t>(all.begin(), all.end());
}

TEST(FuzzRegressions, readerInputsKeepEveryCheck) {
    for (const FuzzCase& c : readerCases) {
        EXPECT_EQ(fuzzing::runReaderInput(c.input.data(), c.input.size()), "") << c.what;
    }
    std::vector<std::uint8_t> far = fullTextEndingInH();
    EXPECT_EQ(fuzzing::runReaderInput(far.data(), far.size()), "") << "a full text ending in 'H', 100 rows";
}

}  // namespace
