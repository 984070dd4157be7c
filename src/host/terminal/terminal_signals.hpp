// The terminal host's signal machinery: all that runs in a signal handler,
// and so may do only what such a handler may (set a flag, write, tcsetattr).
//
//   installHandlers     every signal that resizes, stops, continues or ends
//                       the program noted in a flag, with a byte into the
//                       wake pipe, so that a wait in poll() wakes; a crash
//                       puts the terminal back and goes on
//   armCrashRestore     the bytes a crash writes, prepared beforehand
//   keepShellModes,     the shell's modes of the terminal, and raw ones
//   setRawModes
//   stopEndTimer        a signal that ends the program starts a timer, in
//                       case the reader does not come back to the host
//   stopForShell        Ctrl+Z: stopped by SIGTSTP's own default
#pragma once

#include <csignal>
#include <string>

namespace host::signals {

// What the handlers noted, for the host to take and clear: a resize, a
// stop (SIGTSTP), a continue, an interrupt (SIGINT), and a signal that ends
// the program (its number; SIGTERM, SIGHUP and the like).
extern volatile std::sig_atomic_t pendingResize, pendingStop, pendingContinue, pendingInterrupt, pendingEnd;

// The read end of the pipe each noted signal writes a byte into (-1 before
// installHandlers), and the bytes in it read away.
int wakeFd();
void drainWake();

// Catches the signals, makes the wake pipe and the end timer (once), and
// names `tty` as the terminal a crash puts back; a broken pipe or a file
// grown past its limit then fails the write that met it.
void installHandlers(int tty);

// The bytes a crash handler writes to put the terminal back, in place of
// any before, and from then on written by a crash (a handler cannot build
// them); disarmed, a crash leaves the terminal as it is.
void armCrashRestore(const std::string& codes);
void disarmCrashRestore();

// The shell's modes of the terminal, kept now: what restoreShellModes and
// a crash put back, and what setRawModes starts from. Raw: input byte by
// byte, no signals from keys (Ctrl+C and Ctrl+Z arrive as bytes), and
// output sent as it is (a line feed only moves down).
void keepShellModes(int tty);
void restoreShellModes(int tty);
void setRawModes(int tty);

// The reader is back after a signal that ends the program: no need for the
// timer that would end it without the reader.
void stopEndTimer();

// Stops the program by SIGTSTP's own default, until the shell continues
// it; caught again from then on.
void stopForShell();

}  // namespace host::signals
