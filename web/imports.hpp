// What the web page's PC asks of the page: the few things only a browser
// can do. Everything else of the PC (video memory, the BIOS, the keyboard
// buffer, the file table) is in the module itself.
//
// wait_input and sleep_ms give control back to the browser: the build
// rewrites the module so that its stack is saved when either is called and
// put back when the page resumes it, and they look to the PC like calls
// that return once a key came or the time passed.
#pragma once

#include <cstdint>

#define FOLIO_IMPORT(name) __attribute__((import_module("env"), import_name(#name)))

namespace web {

// Key events the page has queued, one per call; keyNone when there is none.
// An event is a kind in bits 16..19 and its data below:
inline constexpr std::int32_t keyNone = -1;
inline constexpr std::int32_t keyCharacter = 1;  // bits 0..7: a code page 437 byte typed, or a control
inline constexpr std::int32_t keyPad = 2;        // bits 0..7: pc::PadKey; bit 8 Shift, 9 Alt, 10 Ctrl
inline constexpr std::int32_t keyAlt = 3;        // bits 0..7: the US key's character, with Alt
inline constexpr std::int32_t keyBreak = 4;      // Ctrl+Break
inline constexpr std::int32_t keyBios = 5;       // bits 0..7 the character, 8..15 the scan code

extern "C" {

// Lets the page show the screen and take keys: for ever when timeoutMs is
// negative (until a key comes), else at most that long (0: just a turn).
FOLIO_IMPORT(wait_input) void pageWaitInput(std::int32_t timeoutMs);
// Lets ms milliseconds pass; keys stay queued in the page meanwhile.
FOLIO_IMPORT(sleep_ms) void pageSleepMs(std::int32_t ms);
FOLIO_IMPORT(take_key) std::int32_t pageTakeKey();
FOLIO_IMPORT(bell) void pageBell();

// LPT1: the int 17h status byte, and a print job that the page hands over
// when it is closed. Results: 1 done, 0 failed.
FOLIO_IMPORT(printer_status) std::int32_t pagePrinterStatus();
FOLIO_IMPORT(printer_open) std::int32_t pagePrinterOpen();
FOLIO_IMPORT(printer_write) std::int32_t pagePrinterWrite(const std::uint8_t* bytes, std::int32_t count);
FOLIO_IMPORT(printer_close) std::int32_t pagePrinterClose();

// Files by their code page 437 names. A file the page has written in this
// visit exists; a created file is a job id (0 or more, or -1 when the name
// cannot be a file), handed over when it is closed.
FOLIO_IMPORT(file_exists) std::int32_t pageFileExists(const std::uint8_t* name, std::int32_t length);
FOLIO_IMPORT(file_create) std::int32_t pageFileCreate(const std::uint8_t* name, std::int32_t length);
FOLIO_IMPORT(file_write) std::int32_t pageFileWrite(std::int32_t job, const std::uint8_t* bytes, std::int32_t count);
FOLIO_IMPORT(file_close) std::int32_t pageFileClose(std::int32_t job);

// The program has ended with this exit code; the page never resumes it.
FOLIO_IMPORT(exit) void pageExit(std::int32_t code);

}  // extern "C"

}  // namespace web

#undef FOLIO_IMPORT
