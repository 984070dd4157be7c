// The PC keyboard as the BIOS reports it: every key press is a (character,
// scan code) pair in the keyboard buffer. These are the pairs of the US
// keyboard's keys, alone and with Shift, Ctrl and Alt, for a host that
// knows which key was pressed and must give the reader what the BIOS would.
// Plain tables on <cstdint> only, shared by every host of the reader.
#pragma once

#include <cstdint>

#include "seam/pc.hpp"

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

// The scan codes the programs name: of the controls, and of the extended
// keys (character 0) that the reader reads by their scan code.
//
// The main loop upper-cases every code it reads, extended ones too: a scan
// code from 97 to 122 reaches it 32 lower (readAs). The rows say where that
// makes two keys one.
inline constexpr std::uint8_t scanEsc = 1;
inline constexpr std::uint8_t scanBackspace = 14;
inline constexpr std::uint8_t scanTab = 15;
inline constexpr std::uint8_t scanEnter = 28;
inline constexpr std::uint8_t scanSpace = 57;
inline constexpr std::uint8_t scanF1 = 59;            // F1..F10: 59..68
inline constexpr std::uint8_t scanHome = 71;
inline constexpr std::uint8_t scanUp = 72;            // also Alt+F1 (104), read as 72
inline constexpr std::uint8_t scanPageUp = 73;
inline constexpr std::uint8_t scanLeft = 75;
inline constexpr std::uint8_t scanRight = 77;
inline constexpr std::uint8_t scanEnd = 79;
inline constexpr std::uint8_t scanDown = 80;
inline constexpr std::uint8_t scanPageDown = 81;
inline constexpr std::uint8_t scanIns = 82;
inline constexpr std::uint8_t scanDel = 83;
inline constexpr std::uint8_t scanShiftF1 = 84;       // Shift+F1..F10: 84..93
inline constexpr std::uint8_t scanCtrlF1 = 94;        // Ctrl+F1..F10: 94..103
inline constexpr std::uint8_t scanAltF1 = 104;        // Alt+F1..F10: 104..113
inline constexpr std::uint8_t scanCtrlPageDown = 118; // read as 86
inline constexpr std::uint8_t scanAlt1 = 120;         // Alt+1..Alt+9: 120..128; Alt+1..3 read as 88..90,
                                                      // the codes of Shift+F5..F7
inline constexpr std::uint8_t scanAlt4 = 123;
inline constexpr std::uint8_t scanAlt9 = 128;
inline constexpr std::uint8_t scanAlt0 = 129;
inline constexpr std::uint8_t scanAltMinus = 130, scanAltEquals = 131;
inline constexpr std::uint8_t scanCtrlPageUp = 132;
inline constexpr std::uint8_t scanF11 = 133, scanF12 = 134;

// The code a key reaches the main loop with, upper-cased: a..z, and the
// scan codes of the same values, 32 lower.
constexpr std::uint8_t readAs(std::uint8_t code) { return upperCase(code); }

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
