// The printer on LPT1 as the terminal host provides it: a file that each
// job appends to, as paper piles up, or a command that each job starts and
// feeds through its standard input (for instance "|lp -o raw").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// Int 17h status bytes: bit 7 not busy, bit 4 selected, bit 3 I/O error.
inline constexpr std::uint8_t printerReady = 0x90;
inline constexpr std::uint8_t printerFailing = 0x08;  // busy, I/O error
inline constexpr std::uint8_t printerAbsent = 0x00;   // nothing on the port

struct Printer {
    bool attached = false;
    bool pipe = false;          // target is a command
    std::string target;         // the file path, or the command
    std::FILE* job = nullptr;   // the open job
    bool failed = false;        // a write of this job failed: so does its close
};

// A printer from the FOLIO_PRINTER setting: a path, or "|command";
// nullptr or an empty text: no printer attached.
Printer makePrinter(const char* setting);

// Ready while a job could start: a command always, a path while the file
// can be opened for writing.
std::uint8_t printerStatus(const Printer& p);

// A job: open, write bytes, close. False when the device failed: the file
// cannot be opened or written, or the command cannot take the bytes or
// ends with a failure.
bool printerOpen(Printer& p);
bool printerWrite(Printer& p, const std::uint8_t* bytes, std::size_t count);
bool printerClose(Printer& p);

}  // namespace host
