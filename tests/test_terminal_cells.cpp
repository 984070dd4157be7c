// The look of a cell in the terminal: the glyph of each code page 437
// byte, and an attribute's colours on each adapter and colour count.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "host/terminal/terminal.hpp"
#include "pc/adapter.hpp"

namespace {

// Bytes 0 to 31 and 127 are control codes in ASCII but pictures in code page 437, so they need
// glyphs of their own: 24 must come out as an up arrow, never as a raw control character. Byte 0
// shows as a space, and a plain letter maps to itself.
TEST(TerminalCells, glyphsOfTheControlRangeBoxesAndBlocks) {
    const std::pair<std::uint8_t, char32_t> cases[] = {
        {0, U' '},      {1, U'\u263A'},   {3, U'\u2665'},   {24, U'\u2191'},  {25, U'\u2193'},  {127, U'\u2302'},
        {176, U'\u2591'}, {177, U'\u2592'}, {178, U'\u2593'}, {219, U'\u2588'}, {220, U'\u2584'}, {221, U'\u258C'},
        {222, U'\u2590'}, {223, U'\u2580'}, {249, U'\u2219'}, {205, U'\u2550'}, {201, U'\u2554'}, {'A', U'A'},
    };
    for (auto [byte, glyph] : cases) EXPECT_EQ(host::glyphOf(byte), glyph) << int(byte);
}

// One attribute and the surroundings it is shown in, with the look expected; the look's values
// stand in the order fg, bg, bold, blink, underline.
struct LookCase {
    const char* what;
    std::uint8_t attr;
    pc::Adapter adapter;
    // Decides what bit 7 of the attribute means: 0x9F gives background 12 with this off, but
    // background 4 and a blinking cell with it on.
    bool blink;
    // How many colours the terminal has. With 16, foreground 14 becomes 11; with 8 it becomes 3
    // and bold, as brightness has no colour number there.
    int colours;
    host::CellLook look;
};

// The PC keeps blue in bit 0 and red in bit 2, the terminal the reverse. So 0x1E, foreground 14
// (1110) on background 1 (001), becomes 11 (1011) on 4 (100).
TEST(TerminalCells, attributesShowInTerminalColours) {
    using pc::Adapter;
    // Terminal colours: 0 black, 1 red, 4 blue, 3 yellow/brown, 7 grey, +8 bright.
    const LookCase cases[] = {
        {"yellow on blue: red and blue swap places", 0x1E, Adapter::vga, false, 16, {11, 4, false, false, false}},
        {"black on red", 0x40, Adapter::vga, false, 16, {0, 1, false, false, false}},
        {"bright background while blinking is off", 0x9F, Adapter::vga, false, 16, {15, 12, false, false, false}},
        {"bit 7 blinks while blinking is on", 0x9F, Adapter::vga, true, 16, {15, 4, false, true, false}},
        {"cyan on dark grey", 0x83, Adapter::cga, false, 16, {6, 8, false, false, false}},
        {"eight colours: a bright foreground is bold", 0x1E, Adapter::vga, false, 8, {3, 4, true, false, false}},
        {"eight colours: a bright background loses its brightness", 0x9F, Adapter::vga, false, 8, {7, 4, true, false, false}},
        {"no colours: a light background is reverse video", 0x70, Adapter::vga, false, 0, {0, 7, false, false, false}},
        {"MDA normal", 0x07, Adapter::mda, true, 16, {7, 0, false, false, false}},
        {"MDA intense", 0x0F, Adapter::mda, true, 16, {15, 0, false, false, false}},
        {"MDA intense with eight colours", 0x0F, Adapter::mda, true, 8, {7, 0, true, false, false}},
        {"MDA reverse", 0x70, Adapter::mda, true, 16, {0, 7, false, false, false}},
        {"MDA underline", 0x01, Adapter::mda, true, 16, {7, 0, false, false, true}},
        {"MDA invisible", 0x00, Adapter::mda, true, 16, {0, 0, false, false, false}},
        {"MDA blinking", 0x87, Adapter::mda, true, 16, {7, 0, false, true, false}},
    };
    for (const LookCase& c : cases) {
        host::CellLook l = host::lookOf(c.attr, c.adapter, c.blink, c.colours);
        EXPECT_EQ(l.fg, c.look.fg) << c.what;
        EXPECT_EQ(l.bg, c.look.bg) << c.what;
        EXPECT_EQ(l.bold, c.look.bold) << c.what;
        EXPECT_EQ(l.blink, c.look.blink) << c.what;
        EXPECT_EQ(l.underline, c.look.underline) << c.what;
    }
}

}  // namespace
