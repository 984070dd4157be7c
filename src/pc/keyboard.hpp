// The PC keyboard as the BIOS reports it: every key press is a (character,
// scan code) pair in the keyboard buffer. These are the pairs of the US
// keyboard's keys, alone and with Shift, Ctrl and Alt, for a host that
// knows which key was pressed and must give the reader what the BIOS would.
// Plain tables on <cstdint> only, shared by every host of the reader.
#pragma once

#include <cstdint>

namespace pc {

// A key as the BIOS gives it; character 0 is an extended key, whose
// meaning is its scan code. Both 0: no key at all.
struct BiosKey {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    bool none() const { return character == 0 && scan == 0; }
};

// The keys of the cursor block and the function keys, in this order.
enum class PadKey : std::uint8_t { up, down, left, right, home, end, pageUp, pageDown, ins, del,
                                   f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12 };
inline constexpr int padKeyCount = 22;

struct KeyMods {
    bool shift = false, alt = false, ctrl = false;
};

inline constexpr std::uint8_t scanEsc = 1, scanBackspace = 14, scanTab = 15, scanEnter = 28;
inline constexpr std::uint8_t scanUp = 72, scanDown = 80;

// A key of the cursor block or a function key, as the BIOS of an enhanced
// keyboard gives it alone, with Shift, with Ctrl and with Alt.
BiosKey padKey(PadKey pad, KeyMods mods);

// A character below 128 as its key gives it: the scan code of the key that
// types it, Backspace, Tab, Enter and Esc for their controls, and 1..26 as
// Ctrl with a letter. Other controls are no key.
BiosKey characterKey(std::uint8_t c);

// A character of the PC's code page that no key of the US keyboard types
// (an accented letter typed on another layout): scan code 0.
inline BiosKey codePageKey(std::uint8_t c) { return c < 0x80 ? characterKey(c) : BiosKey{c, 0}; }

// Alt with the key that types c on the US keyboard: character 0 and the
// key's scan code for letters, 120..129 for the digits of the top row,
// 130 and 131 for - and =, Backspace for Backspace; any other is no key.
BiosKey altKey(std::uint8_t c);

}  // namespace pc
