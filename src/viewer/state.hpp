// ViewerState: the viewer's one state record, owned by the main loop
// (reader/) and handed to every operation that draws, moves, searches or
// prints; the index that fills it, and the index settings that several
// features read.
#pragma once

#include <cstdint>

#include "viewer/manuscript.hpp"
#include "viewer/shortstring.hpp"

namespace viewer {

inline constexpr std::uint16_t lineEndSentinel = 0xFFF0; // larger than any text position

struct ViewerState {
    std::uint16_t lastFindPos = 0;    // last byte of the latest search match; 0: none yet
    std::uint16_t matchIndex = 0;     // next character of the search text to match (1-based)
    std::uint8_t findLength = 0;      // length of the search text during a search
    bool midLine = false;             // the print job has sent bytes since the last line end
    std::uint8_t savedAttr = 0;       // drawAttr when the viewer started
    std::uint16_t pageNumber = 0;     // page being printed
    std::uint16_t bodyStart = 1;      // position of the first body byte
    std::uint16_t column = 1;         // running screen column while a row is drawn
    const std::uint8_t* text = nullptr;  // manuscriptText; read through byteAt
    std::uint16_t auxLine = 0;        // jump target, match line, or lines on the printed page
    std::uint16_t lineNo = 0;         // line on the bottom row of the view (counts rows)
    std::uint16_t scanPos = 0;        // scan position of the index and the search
    std::uint16_t lastLine = 0;       // number of the last body line
    std::uint16_t drawPos = 1;        // position of the next byte to draw
    std::uint16_t textEnd = 0;        // position of the last text byte
    ShortString<255> paramText;       // the command-line parameter while it is read
    std::uint8_t ch = 0;              // key being handled, or the byte last drawn
    std::uint16_t lineStart[lineStartCapacity + 1] = {};  // indexed 1..7000
    bool searching = false;           // a search has not completed a match
    std::uint8_t pageLength = 66;     // printed page length in lines
    std::uint16_t picks[pickCapacity + 1] = {};           // indexed 1..9: menu-pick markers
};

// The byte at 1-based position p of the manuscript text. The text is 20000
// bytes; a position outside it reads as a blank, the byte that follows the
// text, and is counted so that tests can see that nothing reads there.
extern std::uint32_t outOfRangeReads;
inline std::uint8_t byteAt(const ViewerState& s, std::uint32_t p) {
    if (p < 1 || p > manuscriptCapacity) {
        ++outOfRangeReads;
        return ' ';
    }
    return s.text[p - 1];
}

// Indexes the manuscript once: header kind, body bounds, lineStart, picks.
void buildIndex(ViewerState& s);

// Settings from the header line, and the menu-pick count (set by buildIndex).
extern bool printAllowed;
extern bool fileAllowed;
extern std::uint8_t pickCount;
inline bool hasPicks() { return pickCount > 0; }  // the manuscript has menu picks

}  // namespace viewer
