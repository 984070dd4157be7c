// Video memory shown through the screen writer, a frame at a time, with work
// in proportion to what changed (see terminal_present.hpp).
#include "host/terminal/terminal_present.hpp"

#include <cstdint>
#include <cstring>

namespace host {

void setVideoLooks(TermScreen& screen, const char32_t (&glyphs)[256], pc::Adapter adapter, bool blinkEnabled,
                   int colours) {
    CellLook looks[256];
    for (int a = 0; a < 256; ++a) looks[a] = lookOf(static_cast<std::uint8_t>(a), adapter, blinkEnabled, colours);
    screen.setLooks(glyphs, looks);
}

namespace {

// The rows the last scroll blanked, which the writer's copy holds blank as
// video memory did then: only their cells that are no longer those blanks
// need reading.
struct Blanked {
    int top = 0, rows = 0;
    std::uint8_t attr = 0;
    bool holds(int row) const { return row >= top && row < top + rows; }
};

// Narrows first..last of a row of video memory to the cells that are not
// the blank of `attr` (false: none), four cells at a time.
bool unlikeBlanks(const std::uint8_t* cells, std::uint8_t attr, int& first, int& last) {
    const std::uint8_t blanks[8] = {' ', attr, ' ', attr, ' ', attr, ' ', attr};
    std::uint64_t four;
    std::memcpy(&four, blanks, sizeof four);
    auto blankFour = [&](int c) {
        std::uint64_t bytes;
        std::memcpy(&bytes, cells + 2 * c, sizeof bytes);
        return bytes == four;
    };
    auto blank = [&](int c) { return cells[2 * c] == ' ' && cells[2 * c + 1] == attr; };
    while (first + 3 <= last && blankFour(first)) first += 4;
    while (first <= last && blank(first)) ++first;
    if (first > last) return false;
    while (last - 3 >= first && blankFour(last - 3)) last -= 4;
    while (blank(last)) --last;
    return true;
}

}  // namespace

void presentChanges(pc::Machine& machine, TermScreen& screen, bool whole) {
    const pc::VideoChanges& changes = machine.changes();
    whole = whole || changes.all;
    // The writer's copy of the wanted rows moves as video memory moved, so
    // that only the rows marked changed need reading; a scroll it cannot
    // follow leaves the copy behind, and then every row is read.
    Blanked blanked;
    for (int i = 0; i < changes.scrollCount && !whole; ++i) {
        const pc::ScrollEvent& e = changes.scrolls[i];
        whole = !screen.scroll(e.top, e.bottom, e.lines, e.up, e.attr);
        blanked = {e.up ? e.bottom - e.lines + 1 : e.top, e.lines, e.attr};
    }
    const std::uint8_t* video = machine.videoMemory();
    constexpr int rowBytes = pc::screenColumns * 2;
    if (whole) {
        for (int row = 0; row < machine.rows(); ++row) screen.wantRow(row, video + row * rowBytes);
    } else if (changes.any) {
        // Only the rows between the first and the last marked are looked at.
        for (int row = changes.topRow; row <= changes.bottomRow && row < machine.rows(); ++row) {
            if (!changes.rowChanged(row)) continue;
            const std::uint8_t* cells = video + row * rowBytes;
            int first = changes.first[row], last = changes.last[row];
            if (blanked.holds(row) && !unlikeBlanks(cells, blanked.attr, first, last)) continue;
            screen.wantCells(row, cells, first, last);
        }
    }
    screen.wantCursor(machine.cursorVisible(), machine.cursorRow(), machine.cursorColumn(), true);
    screen.update();
    machine.clearChanges();
}

}  // namespace host
