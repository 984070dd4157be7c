// The video BIOS of the PCs Folio emulates, the terminal's (Machine) and
// the web page's: the state it keeps and int 10h on it and on text video
// memory, each adapter answering the functions its real counterpart
// answers. Plain arithmetic on <cstdint>, with no C++ library, so that the
// web page's module shares it; on DOS the real BIOS answers instead.
#pragma once

#include <cstdint>

#include "pc/adapter.hpp"
#include "seam/pc.hpp"

namespace pc {

// Port 3DAh as the CGA drives it: bit 0 is set during each horizontal
// retrace, bits 3 and 0 during the vertical one. The pattern repeats, so
// every wait for a change of bit 0 ends within a few reads.
inline constexpr std::uint8_t cgaRetracePattern[] = {0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
                                                     0x00, 0x01, 0x00, 0x00, 0x09, 0x09, 0x00, 0x01};

// How many words of a run stored from `offset` upwards land inside video
// memory of `size` bytes: those whose both bytes it holds; the others are
// lost, as a single store past the end is.
inline std::uint32_t wordsInside(std::uint32_t offset, std::uint32_t count, std::uint32_t size) {
    if (offset >= size) return 0;
    std::uint32_t room = (size - offset) / 2;
    return count < room ? count : room;
}

// A window scroll done by the BIOS, kept so that a host can show it as a
// terminal scroll instead of redrawing the rows. Rows and columns 0-based.
struct ScrollEvent {
    int top, left, bottom, right;
    int lines;   // 0 = the window was blanked
    bool up;     // true: rows moved up (int 10h 06h)
    std::uint8_t attr = 0x07;  // of the blanks that came in
};

// Where the rows first..last lie after a scroll of the whole rows
// top..bottom by `lines`, up or down, those that leave the window left
// out: a range again (first above last when none is left). The rows that
// come in are the caller's to add.
inline void rowsAfterScroll(int& first, int& last, int top, int bottom, int lines, bool up) {
    int low = 0x7FFF, high = -1;
    auto take = [&](int a, int b) {
        if (a > b) return;
        low = a < low ? a : low;
        high = b > high ? b : high;
    };
    if (first <= last) {
        take(first, last < top - 1 ? last : top - 1);       // above the window
        take(first > bottom + 1 ? first : bottom + 1, last);  // below it
        int a = first > top ? first : top, b = last < bottom ? last : bottom;
        if (a <= b && up) take(a - lines > top ? a - lines : top, b - lines);
        if (a <= b && !up) take(a + lines, b + lines < bottom ? b + lines : bottom);
    }
    first = low;
    last = high;
}

// What an int 10h call did to video memory, for a PC that keeps a record
// of what changed: nothing, every cell blanked by a mode set, a scroll
// asked for of an empty window, or a scroll (VideoBios::lastScroll).
enum class VideoChange : std::uint8_t { none, modeSet, emptyScroll, scrolled };

struct VideoBios {
    Adapter adapter = Adapter::vga;
    int rows = minRows;            // EGA, MCGA and VGA: as asked at power-on; 25 after a mode set
    std::uint8_t mode = 3;
    bool blink = true;             // bit 7 blinks (else: bright backgrounds)
    int cursorRow = 0, cursorColumn = 0;  // 0-based
    std::uint8_t cursorStart = 6, cursorEnd = 7;
    std::uint8_t* memory = nullptr;       // the adapter's text memory ...
    std::uint32_t memorySize = 0;         // ... of monoMemorySize or colourMemorySize bytes
    ScrollEvent lastScroll{};             // the last scroll a call made

    bool mono() const { return adapter == Adapter::mda; }
    bool hasEgaBios() const { return adapter == Adapter::ega || adapter == Adapter::mcga || adapter == Adapter::vga; }

    // Power on: the adapter and its memory, the rows asked for (kept to
    // 25..100 on EGA and later, 25 on the others), every cell blank in attr.
    void powerOn(Adapter a, std::uint8_t* videoMemory, int rowsAsked, std::uint8_t attr);
    // int 10h with these registers.
    VideoChange call(Registers& regs);

private:
    void setMode(std::uint8_t m);
    void fill(std::uint8_t attr);
    bool scrollWindow(const Registers& regs, bool up, ScrollEvent& e);  // false: an empty window
    void alternateSelect(Registers& regs) const;
};

}  // namespace pc
