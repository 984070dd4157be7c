// The terminal host: the program people run. It shows the emulated PC's
// video memory in a real terminal (its codes from its terminfo entry,
// terminal_info.hpp and terminal_screen.hpp), turns the terminal's keys into
// BIOS key codes, waits without using the processor, follows resizes, and
// puts the terminal back as it found it on every way out.
//
// The pieces that need no terminal (settings, key decoding, the look of a
// cell) are plain functions declared here, so that tests can reach them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/adapter.hpp"
#include "pc/machine.hpp"

namespace host {

// Runs the program `entry` (the reader's) on the emulated PC in this
// terminal; the command tail is argv[1..] joined by single blanks. Returns
// only through exit (the program ends itself through the PC).
int runTerminal(int argc, char** argv, void (*entry)());

// ---------------------------------------------------------------------------
// Settings from the environment (the command line belongs to the reader).

struct TerminalSettings {
    pc::Adapter adapter = pc::Adapter::vga;
    int rows = 0;              // FOLIO_ROWS; 0: the terminal's height
    bool printerSet = false;   // FOLIO_PRINTER given
    std::string printer;       // a file path, or "|command"
    // NO_COLOR set and not empty, FOLIO_ADAPTER not set: the MDA's looks
    // (normal, bright, underlined, reverse video) in the terminal's own
    // colours, with no colour codes sent.
    bool noColour = false;
};

struct SettingsResult {
    TerminalSettings settings;
    std::string error;  // empty, or the one line that names the bad setting
};

// Reads FOLIO_ADAPTER, FOLIO_ROWS, FOLIO_PRINTER and NO_COLOR as given
// (nullptr: unset). An adapter given wins over NO_COLOR.
SettingsResult parseSettings(const char* adapter, const char* rows, const char* printer, const char* noColor = nullptr);

// What `folio --help` and `folio --version` print, the only parameters the
// terminal reader takes for itself: nullptr for any other command line,
// which belongs to the reader.
const char* aboutText(int argc, char** argv);

// Rows of the emulated screen: 25 on MDA and CGA; otherwise FOLIO_ROWS, or
// the terminal's height held to 25..100.
int screenRowsFor(const TerminalSettings& settings, int terminalHeight);

// Whether the terminal takes UTF-8, from the locale the environment names
// (the first set of LC_ALL, LC_CTYPE and LANG; nullptr: unset): its
// character set is UTF-8. Read from the names rather than the C library,
// whose idea of an unset or unknown locale differs from library to library.
bool utf8Locale(const char* lcAll, const char* lcCtype, const char* lang);

// ---------------------------------------------------------------------------
// Keys: bytes from the terminal become BIOS (character, scan code) pairs.

struct TermKey {
    enum class Kind : std::uint8_t {
        none,       // bytes used up, nothing for the reader (an unknown sequence)
        key,        // a key for the keyboard buffer
        ctrlBreak,  // Ctrl+C: the PC's Ctrl+Break
        suspend,    // Ctrl+Z: stop the program for the shell
    };
    Kind kind = Kind::none;
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
};

// Decodes one key from the front of bytes[0..count). Returns the number of
// bytes used, or 0 when the bytes are the start of a longer sequence and
// more may follow (only when final is false; a lone Esc is decided by the
// caller's timeout, which then calls again with final true). utf8: the
// terminal sends UTF-8, otherwise bytes above 127 are Latin-1.
std::size_t decodeKey(const std::uint8_t* bytes, std::size_t count, bool final, bool utf8, TermKey& out);

// ---------------------------------------------------------------------------
// The look of a cell in the terminal.

// The glyph of a byte of video memory; byte 0 shows as a blank.
char32_t glyphOf(std::uint8_t byte);

// How an attribute byte shows with the terminal's colours: the adapter's
// rule, shared with every screen the PC is shown on.
using pc::CellLook;
using pc::lookOf;

}  // namespace host
