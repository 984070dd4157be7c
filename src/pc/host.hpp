// The one seam between the emulated PC and the outside world.
//
// Everything the PC needs from a real machine goes through these few calls:
// waiting for keys, the clock, showing the screen, the bell, the printer on
// LPT1, the files of the disk, and ending the program. The terminal host
// implements them for a real terminal and its disk, the script host for
// tests, with its files in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

class Machine;

// A disk: files by the names the reader gives them (never the printer,
// which the machine keeps).
class Disk {
public:
    virtual ~Disk() = default;

    // What a name is on the disk.
    enum class Kind : std::uint8_t { none, file, directory };
    virtual Kind kind(const std::string& name) = 0;
    // Creates a file, or empties the one there, for writing: the disk's
    // number for it (0 or more), or -1 when it cannot be made.
    virtual int create(const std::string& name) = 0;
    // Writes all count bytes to a file made by create: false when not all
    // of them went (the disk is full).
    virtual bool write(int file, const std::uint8_t* bytes, std::size_t count) = 0;
    // Ends a file made by create; its number is free afterwards. False when
    // what was written may not all be on the disk.
    virtual bool close(int file) = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // The reader is idle and the keyboard buffer may be empty: show the
    // screen, then wait (up to timeoutMs, or for ever when negative) until
    // a key or an event arrives, and push any keys into the machine.
    virtual void waitForInput(Machine& machine, int timeoutMs) = 0;

    // Milliseconds since some fixed start; wraps after 49 days.
    virtual std::uint32_t nowMs() = 0;

    // Let ms milliseconds pass. Keys that arrive meanwhile go into the
    // keyboard buffer and stay there.
    virtual void sleepMs(Machine& machine, std::uint32_t ms) = 0;

    // The reader asked whether a key is waiting (int 16h, AH = 01h) and the
    // buffer was empty; emptyPolls counts such polls in a row. A host may
    // read pending input here, bring its view of the screen up to date now
    // and then, and, once the polls run long (a loop that only waits for a
    // key), wait instead of letting the reader spin.
    //
    // Such polls come from two kinds of loop: one that only waits for a key
    // (the help box), which a host should let sleep, and long work that
    // looks for Esc now and then (a print job, once per byte), which must
    // keep its speed. What tells them apart is the PC's work between two
    // polls (Counters::work), and whether a file or the printer is open.
    // Each host draws the line for its own clock and its own way of
    // waiting, and explains it beside its limits.
    virtual void keyPoll(Machine& /*machine*/, std::uint32_t /*emptyPolls*/) {}

    // Character 7 reached standard output.
    virtual void bell() = 0;

    // A byte the run time wrote to standard output (already drawn into video
    // memory by the run time). Hosts that have not yet taken over the screen
    // show it as plain output.
    virtual void standardOutputByte(std::uint8_t /*byte*/) {}

    // LPT1. Status is the int 17h status byte (bit 7 not busy, bit 4
    // selected, bit 5 out of paper, bit 3 I/O error). open starts a job,
    // write sends bytes, close ends the job; false means the device failed.
    virtual std::uint8_t printerStatus() = 0;
    virtual bool printerOpen() = 0;
    virtual bool printerWrite(const std::uint8_t* bytes, std::size_t count) = 0;
    virtual bool printerClose() = 0;

    // The disk the reader's files go to.
    virtual Disk& disk() = 0;

    // End the program with this exit code. Never returns.
    [[noreturn]] virtual void halt(Machine& machine, int exitCode) = 0;
};

}  // namespace pc
