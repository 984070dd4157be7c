#include <cstdint>
#include <cstring>

#include "viewer/state.hpp"

namespace viewer {

bool printAllowed = false;
bool fileAllowed = false;
std::uint8_t pickCount = 0;
std::uint32_t outOfRangeReads = 0;


// A machine word of text and its control bytes (below 16: a line end, a
// marker or another): the top bit set of each, and perhaps of a byte above
// one of them too (the subtraction's borrow), which is looked at and
// passed over like any byte that is no line end or marker. Every PC the
// reader runs on keeps a word's first byte lowest.
using Word = unsigned long;
constexpr Word everyByte = ~Word{0} / 0xFF;
Word controlBits(Word w) { return (w - everyByte * 0x10) & ~w & everyByte * 0x80; }
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");

// The scan of positions pos..end for line ends and markers, with its line
// in `line`: it reads the text a machine word at a time and goes straight
// to each control byte of a word. Gives the position where it stopped:
// past end, or the line end that found the line table full (past 6998
// line ends: not a valid manuscript).
unsigned scanLines(ViewerState& s, unsigned pos, unsigned end, unsigned& lineOut) {
    const std::uint8_t* text = s.text;
    std::uint16_t* starts = s.lineStart;
    unsigned line = lineOut;
    // The control byte at position p; false when it found the line table full.
    auto take = [&](unsigned p) {
        std::uint8_t b = text[p - 1];
        if (b == lineEnd) {
            if (line >= lineStartCapacity - 1) return false;
            starts[++line] = static_cast<std::uint16_t>(p + 1);
        } else if (b == pickMarker && line < pickLineLimit && pickCount < pickCapacity) {
            ++pickCount;
            s.picks[pickCount] = static_cast<std::uint16_t>(p);
        }
        return true;
    };
    for (; pos + sizeof(Word) - 1 <= end; pos += sizeof(Word)) {
        Word w;
        std::memcpy(&w, text + pos - 1, sizeof w);
        for (Word bits = controlBits(w); bits != 0; bits &= bits - 1) {
            unsigned p = pos + static_cast<unsigned>(__builtin_ctzl(bits)) / 8;
            if (!take(p)) {
                lineOut = line;
                return p;
            }
        }
    }
    for (; pos <= end; ++pos) {
        if (text[pos - 1] <= pickMarker && !take(pos)) break;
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
