// The one-line input field on the bottom row, for the search text, the page
// length and the output file name.
#pragma once

#include <cstdint>

#include "viewer/shortstring.hpp"

namespace navigate {

extern bool insertMode;             // true: typed characters are inserted
extern std::uint16_t fieldAccepted; // 1 when the latest field ended with Enter

inline bool isTypeable(std::uint8_t c) { return c >= 32 && c <= 125; }

// Edits initialText in a field of maxLength cells at (column, row); returns
// the edited text, or initialText after Esc. accepted := 1 when the edit
// ended with code 13, else 0.
viewer::String editField(std::uint8_t column, std::uint8_t row, const viewer::String& initialText,
                         std::uint8_t maxLength, std::uint16_t& accepted);

void resetFieldSettings();

}  // namespace navigate
