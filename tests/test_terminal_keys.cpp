// The terminal host's reading of keys: the bytes a terminal sends for a
// key, turned into the BIOS's codes of that key.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/terminal/terminal.hpp"

namespace {

using Kind = host::TermKey::Kind;

// What one call of the decoder gave: the bytes it took from the front, and the key. A count of 0
// means the bytes are only the start of a sequence, so the key says nothing yet.
struct Decoded {
    std::size_t used;
    host::TermKey key;
};

// Decodes the first key only, with UTF-8 input on. With final true no more bytes are to be waited
// for, so an unfinished sequence has to be settled now.
Decoded decode(std::string_view bytes, bool final = true) {
    host::TermKey k;
    std::size_t used = host::decodeKey(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), final,
                                       true, k);
    return {used, k};
}

struct KeyCase {
    const char* what;
    std::string_view bytes;
    // A key without a character has 0 here and is told by its scan code; a character beyond ASCII,
    // such as e acute, has its PC byte and scan code 0.
    std::uint8_t character, scan;
};

// The modifier parameter is 2 for Shift, 3 for Alt and 5 for Ctrl, and each moves F1 to F10 to its
// own run of scan codes: F1 is 59, 84, 104 or 94. An X10 report adds 32 to the button, so '`' (96)
// is button 64, the same wheel step as in the SGR report.
TEST(TerminalKeys, sequencesGiveTheBiosCodesOfTheirKeys) {
    // Literals such as "\x1b" "d" are split because a hex escape takes in every hex digit that
    // follows; "\x1bq" needs no split, as q is none.
    const KeyCase cases[] = {
        {"Up", "\x1b[A", 0, 72}, {"Up, application mode", "\x1bOA", 0, 72}, {"Down", "\x1b[B", 0, 80},
        {"Left", "\x1b[D", 0, 75}, {"Right", "\x1b[C", 0, 77},
        {"PgUp", "\x1b[5~", 0, 73}, {"PgDn", "\x1b[6~", 0, 81},
        {"Home", "\x1b[H", 0, 71}, {"Home, tmux", "\x1b[1~", 0, 71}, {"Home, rxvt", "\x1b[7~", 0, 71},
        {"End", "\x1b[F", 0, 79}, {"End, tmux", "\x1b[4~", 0, 79}, {"End, application mode", "\x1bOF", 0, 79},
        {"Ins", "\x1b[2~", 0, 82}, {"Del", "\x1b[3~", 0, 83},
        {"F1", "\x1bOP", 0, 59}, {"F1, putty", "\x1b[11~", 0, 59}, {"F1, Linux console", "\x1b[[A", 0, 59},
        {"F4", "\x1bOS", 0, 62}, {"F5", "\x1b[15~", 0, 63}, {"F10", "\x1b[21~", 0, 68},
        {"Shift+F1", "\x1b[1;2P", 0, 84}, {"Shift+F3", "\x1b[1;2R", 0, 86}, {"Shift+F10", "\x1b[21;2~", 0, 93},
        {"Ctrl+F1", "\x1b[1;5P", 0, 94}, {"Ctrl+F9", "\x1b[20;5~", 0, 102}, {"Ctrl+F10", "\x1b[21;5~", 0, 103},
        {"Alt+F1", "\x1b[1;3P", 0, 104}, {"Alt+F10", "\x1b[21;3~", 0, 113},
        {"Ctrl+PgUp", "\x1b[5;5~", 0, 132}, {"Ctrl+PgDn", "\x1b[6;5~", 0, 118},
        {"Ctrl+Home", "\x1b[1;5H", 0, 119}, {"Ctrl+End", "\x1b[1;5F", 0, 117}, {"Ctrl+Left", "\x1b[1;5D", 0, 115},
        {"Shift+Up as Up", "\x1b[1;2A", 0, 72},
        {"Alt+D", "\x1b" "d", 0, 32}, {"Alt+Shift+D", "\x1b" "D", 0, 32}, {"Alt+Q", "\x1bq", 0, 16},
        {"Alt+M", "\x1bm", 0, 50},
        {"Alt+1", "\x1b" "1", 0, 120}, {"Alt+9", "\x1b" "9", 0, 128}, {"Alt+0", "\x1b" "0", 0, 129},
        {"Alt+1, CSI u", "\x1b[49;3u", 0, 120}, {"Alt+1, modifyOtherKeys", "\x1b[27;3;49~", 0, 120},
        {"Enter", "\r", 13, 28}, {"Enter as LF", "\n", 13, 28}, {"Backspace as DEL", "\x7f", 8, 14},
        {"Backspace", "\b", 8, 14}, {"Tab", "\t", 9, 15},
        {"a", "a", 'a', 30}, {"Shift+A", "A", 'A', 30}, {"space", " ", ' ', 57}, {"digit 1", "1", '1', 2},
        {"0", "0", '0', 11}, {"~", "~", '~', 41}, {"Ctrl+F", "\x06", 6, 33},
        {"e acute as its PC byte", "\xc3\xa9", 0x82, 0}, {"pound sign", "\xc2\xa3", 0x9C, 0},
        {"box drawing", "\xe2\x95\x90", 0xCD, 0},
        {"wheel up, SGR report", "\x1b[<64;10;5M", 0, 72}, {"wheel down, SGR report", "\x1b[<65;10;5M", 0, 80},
        {"wheel up, X10 report", "\x1b[M`!!", 0, 72}, {"wheel down, X10 report", "\x1b[Ma!!", 0, 80},
    };
    for (const KeyCase& c : cases) {
        Decoded d = decode(c.bytes);
        // The whole sequence must be used up, or its tail would be read as further keys.
        EXPECT_EQ(d.used, c.bytes.size()) << c.what;
        EXPECT_EQ(d.key.kind, Kind::key) << c.what;
        EXPECT_EQ(d.key.character, c.character) << c.what;
        EXPECT_EQ(d.key.scan, c.scan) << c.what;
    }
}

TEST(TerminalKeys, controlKeysAndUnknownInput) {
    EXPECT_EQ(decode("\x03").key.kind, Kind::ctrlBreak);
    EXPECT_EQ(decode("\x1a").key.kind, Kind::suspend);
    // Input that stands for no key must still be consumed whole, or its remaining bytes would turn
    // up as typed characters. Button 0 is a click, unlike the wheel's 64 and 65.
    const char* ignored[] = {"\x1b[<0;10;5M", "\x1b[99~", "\xe2\x82\xac" /* euro: no PC byte */, "\x1b[<0;1;1m",
                             "\x80" /* a stray continuation byte */};
    for (const char* bytes : ignored) {
        Decoded d = decode(bytes);
        EXPECT_EQ(d.used, std::strlen(bytes)) << bytes + 1;
        EXPECT_EQ(d.key.kind, Kind::none) << bytes + 1;
    }
}

TEST(TerminalKeys, aSequenceCutShortWaitsThenALoneEscIsEsc) {
    // Each of these could still grow into a longer sequence, so nothing may be consumed while more
    // bytes can come: "\x1b[M`" lacks the two position bytes, "\xe2\x95" the last of three UTF-8
    // bytes.
    for (std::string_view start : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[<64;1", "\x1b[M`", "\xc3", "\xe2\x95"}) {
        EXPECT_EQ(decode(start, false).used, 0u) << start.size();
    }
    Decoded esc = decode("\x1b", true);
    EXPECT_EQ(esc.used, 1u);
    EXPECT_EQ(esc.key.character, 27);
    EXPECT_EQ(esc.key.scan, 1);
    // Past the wait, an unfinished sequence gives Esc and leaves the rest.
    Decoded cut = decode("\x1b[1;5", true);
    // Only the ESC is taken; "[1;5" stays in the caller's buffer.
    EXPECT_EQ(cut.used, 1u);
    EXPECT_EQ(cut.key.character, 27);
    // Esc twice is two Escs; a key right after a sequence is left for the next call.
    EXPECT_EQ(decode("\x1b\x1b", false).used, 1u);
    // The Up sequence is complete after three bytes, so it is decoded without waiting although
    // more may follow.
    EXPECT_EQ(decode("\x1b[Ax", false).used, 3u);
}

// In UTF-8 mode 0xE9 would begin a three-byte character and have to wait. Here it is a whole
// character, giving the same PC byte 0x82 as "\xc3\xa9" does there, even with final false.
TEST(TerminalKeys, withoutUtf8AHighByteIsLatin1) {
    host::TermKey k;
    const std::uint8_t eAcute = 0xE9;
    EXPECT_EQ(host::decodeKey(&eAcute, 1, false, false, k), 1u);
    EXPECT_EQ(k.character, 0x82);
}

}  // namespace
