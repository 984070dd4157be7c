// Terminal bytes to PC keys. A PC keyboard reports every key as a
// (character, scan code) pair; a terminal sends characters and escape
// sequences instead. This file reads the xterm family of sequences (which
// tmux, the Linux console and most emulators send, with or without the
// application-cursor form) and gives each key the pair the BIOS would.
#include <string_view>

#include "host/terminal/terminal.hpp"
#include "pc/cp437.hpp"
#include "pc/keyboard.hpp"

namespace host {
namespace {

constexpr std::uint8_t esc = 0x1B;

TermKey key(pc::BiosKey k) { return k.none() ? TermKey{} : TermKey{TermKey::Kind::key, k.character, k.scan}; }
TermKey key(std::uint8_t character, std::uint8_t scan) { return key(pc::BiosKey{character, scan}); }
TermKey extended(std::uint8_t scan) { return key(0, scan); }
TermKey nothing() { return {}; }

using pc::scanDown, pc::scanEnter, pc::scanEsc, pc::scanTab, pc::scanUp;
using Pad = pc::PadKey;
using Mods = pc::KeyMods;

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Mods modsOf(int parameter) {
    int bits = parameter > 1 ? parameter - 1 : 0;
    return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

TermKey cursorBlockKey(Pad pad, Mods m) { return key(pc::padKey(pad, m)); }
TermKey altCharKey(std::uint8_t c) { return key(pc::altKey(c)); }

// A plain byte below 128: Ctrl+C and Ctrl+Z are the host's, every other
// control is the PC's Ctrl key with it.
TermKey plainKey(std::uint8_t c) {
    if (c == 0x03) return {TermKey::Kind::ctrlBreak, 0, 0};
    if (c == 0x1A) return {TermKey::Kind::suspend, 0, 0};
    return key(pc::characterKey(c));
}

// A character from beyond ASCII: its code page 437 byte, if it has one.
TermKey unicodeKey(char32_t cp) {
    if (cp < 0x80) return plainKey(static_cast<std::uint8_t>(cp));
    auto b = pc::unicodeToCp437(cp);
    return b ? key(pc::codePageKey(*b)) : nothing();
}

// One UTF-8 character; 0 when it is cut short and more may come.
std::size_t decodeUtf8(const std::uint8_t* b, std::size_t n, bool final, TermKey& out) {
    std::uint8_t lead = b[0];
    std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (len == 1 || lead >= 0xF8) {  // a stray continuation byte or no lead at all
        out = nothing();
        return 1;
    }
    char32_t cp = lead & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if (i >= n) {
            if (!final) return 0;
            out = nothing();
            return i;
        }
        if ((b[i] & 0xC0) != 0x80) {
            out = nothing();
            return i;
        }
        cp = (cp << 6) | (b[i] & 0x3F);
    }
    out = unicodeKey(cp);
    return len;
}

// Control sequence introducer: ESC [ parameters final. Parameters are
// numbers separated by ';'; '<' starts a mouse report.
struct Csi {
    std::size_t length = 0;  // bytes of the whole sequence; 0 while cut short
    bool mouse = false;      // ESC [ <
    int params[4] = {0, 0, 0, 0};
    int paramCount = 0;
    std::uint8_t final = 0;
};

Csi readCsi(const std::uint8_t* b, std::size_t n) {
    Csi c;
    std::size_t i = 2;
    if (i < n && b[i] == '<') {
        c.mouse = true;
        ++i;
    }
    bool inNumber = false;
    for (; i < n; ++i) {
        std::uint8_t x = b[i];
        if (x >= '0' && x <= '9') {
            if (!inNumber) {
                inNumber = true;
                if (c.paramCount < 4) ++c.paramCount;
            }
            int& p = c.params[c.paramCount - 1];
            if (p < 100000) p = p * 10 + (x - '0');
        } else if (x == ';') {
            if (!inNumber && c.paramCount < 4) ++c.paramCount;  // an empty parameter
            inNumber = false;
        } else if (x >= 0x40 && x <= 0x7E) {
            c.final = x;
            c.length = i + 1;
            return c;
        } else if (x < 0x20 || x > 0x7E) {
            c.final = 0;  // not a sequence after all
            c.length = i;
            return c;
        }
    }
    return c;
}

// A key given as a character code with xterm modifiers (the CSI u and
// modifyOtherKeys forms).
TermKey modifiedCharKey(int code, Mods m) {
    if (code <= 0 || code > 0x10FFFF) return nothing();
    if (code < 0x80) {
        auto c = static_cast<std::uint8_t>(code);
        if (m.alt) return altCharKey(c);
        if (m.ctrl && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return plainKey(static_cast<std::uint8_t>(c & 0x1F));
        if (m.shift && c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
        return plainKey(c);
    }
    return unicodeKey(static_cast<char32_t>(code));
}

// The cursor keys, Home, End and F1..F4 end both the CSI and the SS3 forms
// with the same letter.
bool letterPad(std::uint8_t x, Pad& pad) {
    switch (x) {
        case 'A': pad = Pad::up; return true;
        case 'B': pad = Pad::down; return true;
        case 'C': pad = Pad::right; return true;
        case 'D': pad = Pad::left; return true;
        case 'H': pad = Pad::home; return true;
        case 'F': pad = Pad::end; return true;
        case 'P': pad = Pad::f1; return true;
        case 'Q': pad = Pad::f2; return true;
        case 'R': pad = Pad::f3; return true;
        case 'S': pad = Pad::f4; return true;
        default: return false;
    }
}

TermKey csiKey(const Csi& c) {
    int p1 = c.paramCount >= 1 ? c.params[0] : 0;
    Mods m = modsOf(c.paramCount >= 2 ? c.params[1] : 1);
    if (c.mouse) {
        // SGR mouse report: button;column;row, M on press. Buttons 64 and
        // 65 are the wheel turned up and down.
        if (c.final != 'M' || (p1 & 64) == 0) return nothing();
        if ((p1 & 3) == 0) return extended(scanUp);
        if ((p1 & 3) == 1) return extended(scanDown);
        return nothing();
    }
    Pad letter;
    if (letterPad(c.final, letter)) return cursorBlockKey(letter, m);
    switch (c.final) {
        case 'Z': return extended(scanTab);  // Shift+Tab
        case 'u': return modifiedCharKey(p1, m);
        case '~': break;
        default: return nothing();
    }
    switch (p1) {
        case 1: case 7: return cursorBlockKey(Pad::home, m);
        case 2: return cursorBlockKey(Pad::ins, m);
        case 3: return cursorBlockKey(Pad::del, m);
        case 4: case 8: return cursorBlockKey(Pad::end, m);
        case 5: return cursorBlockKey(Pad::pageUp, m);
        case 6: return cursorBlockKey(Pad::pageDown, m);
        case 11: return cursorBlockKey(Pad::f1, m);
        case 12: return cursorBlockKey(Pad::f2, m);
        case 13: return cursorBlockKey(Pad::f3, m);
        case 14: return cursorBlockKey(Pad::f4, m);
        case 15: return cursorBlockKey(Pad::f5, m);
        case 17: return cursorBlockKey(Pad::f6, m);
        case 18: return cursorBlockKey(Pad::f7, m);
        case 19: return cursorBlockKey(Pad::f8, m);
        case 20: return cursorBlockKey(Pad::f9, m);
        case 21: return cursorBlockKey(Pad::f10, m);
        case 23: return cursorBlockKey(Pad::f11, m);
        case 24: return cursorBlockKey(Pad::f12, m);
        case 27: return modifiedCharKey(c.paramCount >= 3 ? c.params[2] : 0, m);  // ESC [ 27 ; mod ; code ~
        default: return nothing();
    }
}

// ESC O x: the application-cursor and keypad forms (a digit before x is a
// modifier on some terminals).
TermKey ss3Key(std::uint8_t x, Mods m) {
    Pad letter;
    if (letterPad(x, letter)) return cursorBlockKey(letter, m);
    switch (x) {
        case 'M': return key(13, scanEnter);  // keypad Enter
        default: break;
    }
    // The keypad in application mode: ESC O p..y are 0..9, j..o are * + , - . /
    if (x >= 'p' && x <= 'y') return plainKey(static_cast<std::uint8_t>('0' + (x - 'p')));
    constexpr std::string_view keypadSigns = "*+,-./";
    if (x >= 'j' && x <= 'o') return plainKey(static_cast<std::uint8_t>(keypadSigns[x - 'j']));
    return nothing();
}

std::size_t decodeEscape(const std::uint8_t* b, std::size_t n, bool final, TermKey& out) {
    // A sequence cut short: wait for the rest, or, once the caller's
    // timeout has passed, take the ESC as the Esc key and the rest as keys.
    auto cutShort = [&]() -> std::size_t {
        if (!final) return 0;
        out = key(27, scanEsc);
        return 1;
    };
    if (n == 1) return cutShort();
    std::uint8_t next = b[1];
    if (next == '[') {
        // The Linux console's F1..F5: ESC [ [ A..E.
        if (n >= 3 && b[2] == '[') {
            if (n < 4) return cutShort();
            out = b[3] >= 'A' && b[3] <= 'E' ? cursorBlockKey(static_cast<Pad>(static_cast<int>(Pad::f1) + (b[3] - 'A')), Mods{})
                                             : nothing();
            return 4;
        }
        // X10 mouse report: ESC [ M button column row, each a byte + 32.
        if (n >= 3 && b[2] == 'M') {
            if (n < 6) return cutShort();
            int button = b[3] - 32;
            out = (button & 64) == 0   ? nothing()
                  : (button & 3) == 0 ? extended(scanUp)
                  : (button & 3) == 1 ? extended(scanDown)
                                      : nothing();
            return 6;
        }
        Csi c = readCsi(b, n);
        if (c.length == 0) return cutShort();
        out = c.final ? csiKey(c) : nothing();
        return c.length;
    }
    if (next == 'O') {
        if (n < 3) return cutShort();
        if (b[2] >= '1' && b[2] <= '9') {
            if (n < 4) return cutShort();
            out = ss3Key(b[3], modsOf(b[2] - '0'));
            return 4;
        }
        out = ss3Key(b[2], Mods{});
        return 3;
    }
    // ESC and a character: the terminal's way of sending Alt with that key.
    if ((next >= 0x20 && next < 0x7F) || next == 0x7F || next == 0x08) {
        out = altCharKey(next);
        return 2;
    }
    // ESC before another control or ESC: Esc itself; the rest follows.
    out = key(27, scanEsc);
    return 1;
}

}  // namespace

std::size_t decodeKey(const std::uint8_t* bytes, std::size_t count, bool final, bool utf8, TermKey& out) {
    out = nothing();
    if (count == 0) return 0;
    std::uint8_t b = bytes[0];
    if (b == esc) return decodeEscape(bytes, count, final, out);
    if (b < 0x80) {
        out = plainKey(b);
        return 1;
    }
    if (utf8) return decodeUtf8(bytes, count, final, out);
    out = unicodeKey(b);  // Latin-1: the byte is its code point
    return 1;
}

}  // namespace host
