// Video memory shown through the screen writer, a frame at a time, with work
// in proportion to what changed (see terminal_present.hpp).
#include "host/terminal/terminal_present.hpp"

namespace host {

void setVideoLooks(TermScreen& screen, const char32_t (&glyphs)[256], pc::Adapter adapter, bool blinkEnabled,
                   int colours) {
    CellLook looks[256];
    for (int a = 0; a < 256; ++a) looks[a] = lookOf(static_cast<std::uint8_t>(a), adapter, blinkEnabled, colours);
    screen.setLooks(glyphs, looks);
}

void presentChanges(pc::Machine& machine, TermScreen& screen, bool whole) {
    const pc::VideoChanges& changes = machine.changes();
    whole = whole || changes.all;
    // The writer's copy of the wanted rows moves as video memory moved, so
    // that only the rows marked changed need reading; a scroll it cannot
    // follow leaves the copy behind, and then every row is read.
    for (int i = 0; i < changes.scrollCount && !whole; ++i) {
        const pc::ScrollEvent& e = changes.scrolls[i];
        whole = !screen.scroll(e.top, e.bottom, e.lines, e.up, e.attr);
    }
    const std::uint8_t* video = machine.videoMemory();
    constexpr int rowBytes = pc::screenColumns * 2;
    if (whole) {
        for (int row = 0; row < machine.rows(); ++row) screen.wantCells(row, video + row * rowBytes, 0, pc::screenColumns - 1);
    } else if (changes.any) {
        // Only the rows between the first and the last marked are looked at.
        for (int row = changes.topRow; row <= changes.bottomRow && row < machine.rows(); ++row) {
            if (changes.rowChanged(row)) screen.wantCells(row, video + row * rowBytes, changes.first[row], changes.last[row]);
        }
    }
    screen.wantCursor(machine.cursorVisible(), machine.cursorRow(), machine.cursorColumn(), true);
    screen.update();
    machine.clearChanges();
}

}  // namespace host
