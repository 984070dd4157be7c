// The module's entry and what the page reads of the PC between two turns:
// video memory, the rows, the blink switch, the cursor, how an attribute
// looks, the reader's place and the manuscript it carries.
#include "reader/reader.hpp"
#include "screen/display.hpp"
#include "web/pc.hpp"

#define FOLIO_EXPORT(name) extern "C" __attribute__((export_name(#name), used))

extern "C" void __wasm_call_ctors();

namespace {

// The stack of the reader while the page has control: the rewritten module
// saves its call frames here when it gives control back and reads them when
// it is resumed. The reader's deepest wait (a question inside the print
// dialogue) needs well under a kilobyte.
alignas(8) std::uint8_t suspendedStack[8192];

}  // namespace

// The command tail: the page writes up to 127 bytes here before the start.
FOLIO_EXPORT(folio_tail) std::uint8_t* folioTail() { return web::commandTailBytes; }

// Runs the reader on a PC with this adapter (pc::Adapter) and rows, and the
// command tail of this length. Returns only when the reader gives control
// to the page (to be resumed), or never: the program ends through exit.
FOLIO_EXPORT(folio_main) void folioMain(std::int32_t adapter, std::int32_t rows, std::int32_t tailLength) {
    __wasm_call_ctors();
    auto a = adapter >= 0 && adapter <= static_cast<int>(pc::Adapter::vga) ? static_cast<pc::Adapter>(adapter)
                                                                            : pc::Adapter::vga;
    web::powerOn(a, rows, 0x07);
    web::commandTailLength = static_cast<std::uint16_t>(tailLength < 0 ? 0 : tailLength > 127 ? 127 : tailLength);
    reader::programEntry();
}

FOLIO_EXPORT(folio_suspend_area) std::uint8_t* folioSuspendArea() { return suspendedStack; }
FOLIO_EXPORT(folio_suspend_size) std::int32_t folioSuspendSize() { return sizeof suspendedStack; }

FOLIO_EXPORT(folio_video) std::uint8_t* folioVideo() { return web::videoMemory; }
FOLIO_EXPORT(folio_rows) std::int32_t folioRows() { return web::screen.rows; }
FOLIO_EXPORT(folio_adapter) std::int32_t folioAdapter() { return static_cast<std::int32_t>(web::screen.adapter); }
FOLIO_EXPORT(folio_mode) std::int32_t folioMode() { return web::screen.mode; }
FOLIO_EXPORT(folio_blink) std::int32_t folioBlink() { return web::screen.blink ? 1 : 0; }
// The cursor's scan lines as int 10h 01h set them: start << 8 | end.
FOLIO_EXPORT(folio_cursor_shape) std::int32_t folioCursorShape() {
    return web::screen.cursorStart << 8 | web::screen.cursorEnd;
}
// Empty key polls in a row: the tests let a key in after so many, as the
// script host does.
FOLIO_EXPORT(folio_empty_polls) std::int32_t folioEmptyPolls() { return static_cast<std::int32_t>(web::emptyKeyPolls()); }

// The cursor: bit 24 shown, bits 16..23 its row, 8..15 its column (0-based),
// bits 4..7 the first and 0..3 the last scan line, of a cell 8 lines high
// (14 on the MDA, halved to fit).
FOLIO_EXPORT(folio_cursor) std::int32_t folioCursor() {
    const web::Screen& s = web::screen;
    bool shown = pc::cursorShown(s.cursorStart, s.cursorEnd, s.adapter);
    int shift = s.adapter == pc::Adapter::mda ? 1 : 0;
    return (shown ? 1 << 24 : 0) | s.cursorRow << 16 | s.cursorColumn << 8 |
           (((s.cursorStart & 0x1F) >> shift) & 0x0F) << 4 | (((s.cursorEnd & 0x1F) >> shift) & 0x0F);
}

// How an attribute shows now: bits 0..3 the foreground, 4..7 the
// background (ANSI order), bit 8 blinking, 9 underlined, 10 bold.
FOLIO_EXPORT(folio_look) std::int32_t folioLook(std::int32_t attr) {
    pc::CellLook l = pc::lookOf(static_cast<std::uint8_t>(attr), web::screen.adapter, web::screen.blink, 16);
    return (l.fg & 15) | (l.bg & 15) << 4 | (l.blink ? 1 << 8 : 0) | (l.underline ? 1 << 9 : 0) |
           (l.bold ? 1 << 10 : 0);
}

// The reader's place, for the page's document view: bits 0..15 the line on
// the top row of the view; bit 16, read while the reader waits for a key,
// set when it waits in its main loop, where the page may move the view with
// the reader's own keys.
FOLIO_EXPORT(folio_view) std::int32_t folioView() {
    int top = reader::viewerState.lineNo + 1 - (screen::display.screenRows - 2);
    return (web::readerResting() ? 1 << 16 : 0) | (top < 1 ? 1 : top);
}

// The manuscript block the reader reads, which the page shows as a document.
FOLIO_EXPORT(folio_manuscript) const viewer::ManuscriptBlock* folioManuscript() { return &viewer::manuscript; }
