#include <cstdint>
#include <cstring>

#include "viewer/state.hpp"

namespace viewer {

bool printAllowed = false;
bool fileAllowed = false;
std::uint8_t pickCount = 0;
std::uint32_t outOfRangeReads = 0;


// A machine word of text, and whether one of its bytes is below 16 (a
// line end, a marker, or another control byte).
using Word = unsigned long;
constexpr Word everyByte = ~Word{0} / 0xFF;
bool hasControlByte(Word w) { return ((w - everyByte * 0x10) & ~w & everyByte * 0x80) != 0; }

// The scan of positions pos..end for line ends and markers, with its line
// in `line`: it reads the text straight, and passes a machine word at a
// time where none of its bytes is a control byte. Gives the position where
// it stopped: past end, or the line end that found the line table full
// (past 6998 line ends: not a valid manuscript).
unsigned scanLines(ViewerState& s, unsigned pos, unsigned end, unsigned& lineOut) {
    const std::uint8_t* text = s.text;
    std::uint16_t* starts = s.lineStart;
    unsigned line = lineOut;
    while (pos <= end) {
        for (Word w; pos + sizeof w - 1 <= end; pos += sizeof w) {
            std::memcpy(&w, text + pos - 1, sizeof w);
            if (hasControlByte(w)) break;
        }
        unsigned stop = pos + sizeof(Word) - 1 < end ? pos + static_cast<unsigned>(sizeof(Word)) - 1 : end;
        // Bytes pos..stop, by a pointer to the byte at each position.
        const std::uint8_t* at = text + pos - 1;
        const std::uint8_t* after = text + stop;
        for (; at < after; ++at) {
            std::uint8_t b = *at;
            if (b > pickMarker) continue;
            if (b == lineEnd) {
                if (line >= lineStartCapacity - 1) break;
                starts[++line] = static_cast<std::uint16_t>(at - text + 2);
            } else if (b == pickMarker && line < pickLineLimit && pickCount < pickCapacity) {
                ++pickCount;
                s.picks[pickCount] = static_cast<std::uint16_t>(at - text + 1);
            }
        }
        pos = static_cast<unsigned>(at - text) + 1;
        if (at < after) break;  // the line table is full
    }
    lineOut = line;
    return pos;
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
    unsigned line = s.lineNo;
    // A valid manuscript ends before the end of the block; the scan stops there at the latest.
    unsigned pos = scanLines(s, s.bodyStart, s.textEnd < manuscriptCapacity ? s.textEnd : manuscriptCapacity, line);
    s.scanPos = static_cast<std::uint16_t>(pos);
    s.lineNo = static_cast<std::uint16_t>(line);
    s.lineStart[s.lineNo + 1] = lineEndSentinel;
    // A last line without a line end still counts as a line.
    if (byteAt(s, s.textEnd) != lineEnd) {
        ++s.lineNo;
        s.lineStart[s.lineNo] = static_cast<std::uint16_t>(s.lineStart[s.lineNo - 1] + 1);
    }
    s.lastLine = static_cast<std::uint16_t>(s.lineNo - 1);
}

}  // namespace viewer
