// The printer on LPT1 as the terminal host provides it: a file that each
// job appends to, as paper piles up, or a command that each job starts and
// feeds through its standard input (for instance "|lp -o raw").
//
// Nothing here blocks the program for long: the file (a FIFO or a device
// too) is opened without waiting, so a FIFO that nobody reads is a printer
// that is not ready; bytes go out as the device takes them, and the end of
// a command is watched for, not waited for. Where the device or the command
// keeps the job waiting, the caller's PrinterWait decides how to wait, and
// may give the job up (Esc, Ctrl+Break): its remaining bytes then go
// nowhere, and a command is left to finish on its own. A command left so
// that fails later is reported by the next job's status.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Int 17h status bytes: bit 7 not busy, bit 4 selected, bit 3 I/O error.
inline constexpr std::uint8_t printerReady = 0x90;
inline constexpr std::uint8_t printerFailing = 0x08;  // busy, I/O error
inline constexpr std::uint8_t printerAbsent = 0x00;   // nothing on the port

// Commands left to finish, watched until they end.
inline constexpr int maxLeftCommands = 4;

struct Printer {
    bool attached = false;
    bool pipe = false;           // target is a command
    std::string target;          // the file path, or the command
    int job = -1;                // the open job: the file, or the command's input
    pid_t command = 0;           // the command of the job, until it has ended
    int commandEnd = -1;         // readable once the command has ended (a pidfd), or -1
    bool failed = false;         // a write of this job failed: so does its close
    bool givenUp = false;        // the job was given up: its bytes go nowhere
    pid_t left[maxLeftCommands] = {};  // commands of given-up jobs, still running
    bool leftFailed = false;     // one of them ended with a failure
};

// How a job waits while the device cannot take bytes or its command runs:
// until `fd` has `events` (poll()), or timeoutMs have passed when fd is -1.
// False gives the job up.
class PrinterWait {
public:
    virtual ~PrinterWait() = default;
    virtual bool wait(int fd, short events, int timeoutMs) = 0;
};

// A write to a pipe whose reader has gone fails with EPIPE instead of
// ending the program (a caught signal that does nothing: unlike an ignored
// one it goes back to its default in a command the printer starts).
void ignoreBrokenPipes();

// A printer from the FOLIO_PRINTER setting: a path, or "|command";
// nullptr or an empty text: no printer attached.
Printer makePrinter(const char* setting);

// Ready while a job could start: a command always, a path while the file
// can be opened for writing; failing once after a command left to finish
// has failed.
std::uint8_t printerStatus(Printer& p);

// A job: open, write bytes, close. False when the device failed: the file
// cannot be opened (a FIFO without a reader included) or written, or the
// command cannot take the bytes or ends with a failure. Without a
// PrinterWait the calls wait in poll() alone.
bool printerOpen(Printer& p);
bool printerWrite(Printer& p, const std::uint8_t* bytes, std::size_t count, PrinterWait* wait = nullptr);
bool printerClose(Printer& p, PrinterWait* wait = nullptr);

}  // namespace host
