#include <cstdint>

#include "viewer/state.hpp"

namespace viewer {

bool printAllowed = false;
bool fileAllowed = false;
std::uint8_t pickCount = 0;
std::uint32_t outOfRangeReads = 0;

std::uint8_t byteAt(const ViewerState& s, std::uint32_t p) {
    if (p < 1 || p > manuscriptCapacity) {
        ++outOfRangeReads;
        return ' ';
    }
    return s.text[p - 1];
}

// One pass over the text: the header line, then a lineStart entry after
// every line end and the first nine markers of lines 1..99.
void buildIndex(ViewerState& s) {
    s.textEnd = manuscript.manuscriptLength;
    s.bodyStart = 1;
    std::uint8_t kind = byteAt(s, 1);
    if (isHeaderKind(kind)) {
        // A header without a line end is not a valid manuscript; the scan
        // still stops at the end of the block instead of running round.
        while (byteAt(s, s.bodyStart) != lineEnd && s.bodyStart < manuscriptCapacity) ++s.bodyStart;
        ++s.bodyStart;
        fileAllowed = kind == headerFile;
        printAllowed = kind == headerPrint;
    }
    s.drawPos = s.bodyStart;
    --s.textEnd;
    s.lineNo = 1;
    s.lineStart[1] = s.bodyStart;
    for (s.scanPos = s.bodyStart; s.scanPos <= s.textEnd; ++s.scanPos) {
        std::uint8_t b = byteAt(s, s.scanPos);
        if (b == lineEnd) {
            if (s.lineNo + 2 > lineStartCapacity) break;   // past 6998 line ends: not a valid manuscript
            ++s.lineNo;
            s.lineStart[s.lineNo] = static_cast<std::uint16_t>(s.scanPos + 1);
        } else if (s.lineNo < pickLineLimit && b == pickMarker && pickCount < pickCapacity) {
            ++pickCount;
            s.picks[pickCount] = s.scanPos;
        }
    }
    s.lineStart[s.lineNo + 1] = lineEndSentinel;
    // A last line without a line end still counts as a line.
    if (byteAt(s, s.textEnd) != lineEnd) {
        ++s.lineNo;
        s.lineStart[s.lineNo] = static_cast<std::uint16_t>(s.lineStart[s.lineNo - 1] + 1);
    }
    s.lastLine = static_cast<std::uint16_t>(s.lineNo - 1);
}

}  // namespace viewer
