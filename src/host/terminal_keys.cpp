// Terminal bytes to PC keys. A PC keyboard reports every key as a
// (character, scan code) pair; a terminal sends characters and escape
// sequences instead. This file reads the xterm family of sequences (which
// tmux, the Linux console and most emulators send, with or without the
// application-cursor form) and gives each key the pair the BIOS would.
#include <array>
#include <string_view>

#include "host/terminal.hpp"
#include "pc/cp437.hpp"

namespace host {
namespace {

constexpr std::uint8_t esc = 0x1B;

TermKey key(std::uint8_t character, std::uint8_t scan) { return {TermKey::Kind::key, character, scan}; }
TermKey extended(std::uint8_t scan) { return key(0, scan); }
TermKey nothing() { return {}; }

// Scan codes of the US keyboard's character keys, unshifted and shifted
// rows side by side: the BIOS gives a shifted key the scan code of its key.
constexpr std::array<std::uint8_t, 128> makeScanTable() {
    std::array<std::uint8_t, 128> t{};
    struct Row {
        std::string_view keys;
        std::uint8_t firstScan;
    };
    constexpr Row rows[] = {
        {"1234567890-=", 2}, {"!@#$%^&*()_+", 2}, {"qwertyuiop[]", 16}, {"QWERTYUIOP{}", 16},
        {"asdfghjkl;'`", 30}, {"ASDFGHJKL:\"~", 30}, {"\\zxcvbnm,./", 43}, {"|ZXCVBNM<>?", 43},
    };
    for (const Row& r : rows) {
        for (std::size_t i = 0; i < r.keys.size(); ++i) {
            t[static_cast<unsigned char>(r.keys[i])] = static_cast<std::uint8_t>(r.firstScan + i);
        }
    }
    t[' '] = 57;
    return t;
}
constexpr std::array<std::uint8_t, 128> scanOfChar = makeScanTable();

constexpr std::uint8_t scanEsc = 1, scanBackspace = 14, scanTab = 15, scanEnter = 28;
constexpr std::uint8_t scanUp = 72, scanDown = 80;
constexpr std::uint8_t scanAlt0 = 129, scanAlt1 = 120, scanAltMinus = 130, scanAltEquals = 131;

// The keys of the cursor block and the function keys, with the scan codes
// the BIOS of an enhanced keyboard gives them alone, with Shift, with Ctrl
// and with Alt.
enum class Pad : std::uint8_t { up, down, left, right, home, end, pageUp, pageDown, ins, del,
                                f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12 };
struct PadScans {
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr PadScans padScans[] = {
    {72, 72, 141, 152}, {80, 80, 145, 160}, {75, 75, 115, 155}, {77, 77, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107}, {63, 88, 98, 108},
    {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
};

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
struct Mods {
    bool shift, alt, ctrl;
};
Mods modsOf(int parameter) {
    int bits = parameter > 1 ? parameter - 1 : 0;
    return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

TermKey padKey(Pad pad, Mods m) {
    const PadScans& s = padScans[static_cast<int>(pad)];
    if (m.alt) return extended(s.alt);
    if (m.ctrl) return extended(s.ctrl);
    return extended(m.shift ? s.shift : s.plain);
}

// Alt with a character key: the BIOS gives character 0 and the key's scan
// code for letters, 120..129 for the digits of the top row.
TermKey altKey(std::uint8_t c) {
    if (c >= '1' && c <= '9') return extended(static_cast<std::uint8_t>(scanAlt1 + (c - '1')));
    if (c == '0') return extended(scanAlt0);
    if (c == '-') return extended(scanAltMinus);
    if (c == '=') return extended(scanAltEquals);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return extended(scanOfChar[c]);
    if (c == 0x7F || c == 0x08) return extended(scanBackspace);
    return nothing();
}

// A plain byte below 128: controls as the PC's Ctrl keys give them.
TermKey plainKey(std::uint8_t c) {
    switch (c) {
        case 0x03: return {TermKey::Kind::ctrlBreak, 0, 0};
        case 0x1A: return {TermKey::Kind::suspend, 0, 0};
        case 0x08: case 0x7F: return key(8, scanBackspace);
        case 0x09: return key(9, scanTab);
        case 0x0A: case 0x0D: return key(13, scanEnter);
        case esc: return key(27, scanEsc);
        default: break;
    }
    if (c >= 1 && c <= 26) return key(c, scanOfChar['a' + c - 1]);  // Ctrl+letter
    if (c < 0x20) return nothing();
    return key(c, scanOfChar[c]);
}

// A character from beyond ASCII: its code page 437 byte, if it has one.
TermKey unicodeKey(char32_t cp) {
    if (cp < 0x80) return plainKey(static_cast<std::uint8_t>(cp));
    auto b = pc::unicodeToCp437(cp);
    return b ? key(*b, 0) : nothing();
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
        if (m.alt) return altKey(c);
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
    if (letterPad(c.final, letter)) return padKey(letter, m);
    switch (c.final) {
        case 'Z': return extended(scanTab);  // Shift+Tab
        case 'u': return modifiedCharKey(p1, m);
        case '~': break;
        default: return nothing();
    }
    switch (p1) {
        case 1: case 7: return padKey(Pad::home, m);
        case 2: return padKey(Pad::ins, m);
        case 3: return padKey(Pad::del, m);
        case 4: case 8: return padKey(Pad::end, m);
        case 5: return padKey(Pad::pageUp, m);
        case 6: return padKey(Pad::pageDown, m);
        case 11: return padKey(Pad::f1, m);
        case 12: return padKey(Pad::f2, m);
        case 13: return padKey(Pad::f3, m);
        case 14: return padKey(Pad::f4, m);
        case 15: return padKey(Pad::f5, m);
        case 17: return padKey(Pad::f6, m);
        case 18: return padKey(Pad::f7, m);
        case 19: return padKey(Pad::f8, m);
        case 20: return padKey(Pad::f9, m);
        case 21: return padKey(Pad::f10, m);
        case 23: return padKey(Pad::f11, m);
        case 24: return padKey(Pad::f12, m);
        case 27: return modifiedCharKey(c.paramCount >= 3 ? c.params[2] : 0, m);  // ESC [ 27 ; mod ; code ~
        default: return nothing();
    }
}

// ESC O x: the application-cursor and keypad forms (a digit before x is a
// modifier on some terminals).
TermKey ss3Key(std::uint8_t x, Mods m) {
    Pad letter;
    if (letterPad(x, letter)) return padKey(letter, m);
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
            out = b[3] >= 'A' && b[3] <= 'E' ? padKey(static_cast<Pad>(static_cast<int>(Pad::f1) + (b[3] - 'A')), Mods{})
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
        out = altKey(next);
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
