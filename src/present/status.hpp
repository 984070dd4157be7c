// The status row (row screenRows): the key bar with the reading position at
// its two ends, and every prompt, question, banner and timed message. Each
// is written over the key bar from column 1 and clears nothing to its right.
#pragma once

#include <cstdint>

#include "viewer/shortstring.hpp"
#include "viewer/state.hpp"

namespace present {

inline constexpr std::uint8_t promptAttr = 0x1E;  // yellow on blue
inline constexpr std::uint8_t errorAttr = 0xF0;   // black on bright white

void drawKeyBar();                                  // columns 1..79
void showPosition(const viewer::ViewerState& s);    // More../End, lineNo, column 80
void showError(const viewer::String& message);      // 2000 ms, then the key bar
bool askYesNo(viewer::ViewerState& s, const viewer::String& question);  // true for Y; ch keeps Y or N
void showPrompt(const viewer::String& text);
// The bell: character 7 on standard output, before the messages that want one.
void ringBell();
void showPrintingBanner();

}  // namespace present
