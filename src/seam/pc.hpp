// The one seam between the reader and the PC it runs on.
//
// The reader (src/viewer .. src/print) reaches the machine only through
// these free functions and the records beside them. Which side is linked
// decides the platform: the emulated PC (src/pc/seam.cpp, forwarding to
// pc::Machine and its Host) or a real DOS PC (dos/pc.cpp: far stores, in
// and out, BIOS and DOS calls). Nothing here needs more than <cstdint>, so
// the reader builds freestanding for a 386 in real mode as it builds for a
// Linux terminal. Every function is called from the reader's one thread;
// none of them may be called before the platform has started the reader.
#pragma once

#include <cstdint>

namespace pc {

// ---------------------------------------------------------------------------
// Records and constants of the PC.

// The 8086 register record of a software interrupt; Registers{ax, bx, cx,
// dx} sets the first four, the rest 0.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};
inline constexpr std::uint16_t carryFlag = 0x0001;  // a DOS call failed; AX is the error
inline constexpr std::uint16_t zeroFlag = 0x0040;   // int 16h AH = 01h: no key waiting
constexpr std::uint8_t hi(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
constexpr std::uint8_t lo(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
inline void setHi(std::uint16_t& w, std::uint8_t b) { w = static_cast<std::uint16_t>((w & 0x00FF) | (b << 8)); }
inline void setLo(std::uint16_t& w, std::uint8_t b) { w = static_cast<std::uint16_t>((w & 0xFF00) | b); }
constexpr std::uint16_t word(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint16_t>((high << 8) | low); }

// The software interrupts the reader raises, and the BIOS functions it
// calls through them, each as AX is loaded for it: AH the function, AL
// what it takes (ORed in where the caller gives it) or its sub-function.
// The PCs answer the interrupts by these names; the video BIOS's own
// dispatcher (pc/video_bios.cpp) goes by function number, with a comment
// on each.
inline constexpr std::uint8_t interruptVideo = 0x10, interruptKeyboard = 0x16, interruptPrinter = 0x17,
                              interruptDosIdle = 0x28;
// int 10h
inline constexpr std::uint16_t videoSetMode = 0x0000;          // | AL the mode
inline constexpr std::uint16_t videoSetCursorShape = 0x0100;   // CH, CL the first and last scan line
inline constexpr std::uint16_t videoSetCursor = 0x0200;        // BH the page, DH, DL the row and column
inline constexpr std::uint16_t videoReadCursor = 0x0300;       // BH the page: DH, DL where, CH, CL the shape
inline constexpr std::uint16_t videoScrollUp = 0x0600;         // | AL the rows (0: blank the window)
inline constexpr std::uint16_t videoScrollDown = 0x0700;       // the same, downwards
inline constexpr std::uint16_t videoReadCell = 0x0800;         // AL the character, AH the attribute at the cursor
inline constexpr std::uint16_t videoTeletype = 0x0E00;         // | AL the character, written as text
inline constexpr std::uint16_t videoReadState = 0x0F00;        // AL the mode, AH the columns, BH the page
inline constexpr std::uint16_t videoBlinkOrBright = 0x1003;    // BL 1: bit 7 blinks, 0: bright backgrounds
inline constexpr std::uint16_t videoFontInfo = 0x1130;         // BH 0: DL the rows less one, CX the cell height
inline constexpr std::uint16_t videoAlternateSelect = 0x1200;  // BL 10h EGA information, 32h video addressing
inline constexpr std::uint16_t videoStateSize = 0x1C00;        // CX 7: the size of the state to save (VGA)
// int 16h (keyboard_bios.hpp: 10h and 11h answer as 00h and 01h)
inline constexpr std::uint16_t keyboardRead = 0x0000;          // waits: AL the character, AH the scan code
inline constexpr std::uint16_t keyboardPeek = 0x0100;          // ZF set: none waiting; else AX as 00h gives it
inline constexpr std::uint16_t keyboardReadExtended = 0x1000;
inline constexpr std::uint16_t keyboardPeekExtended = 0x1100;
// int 17h
inline constexpr std::uint16_t printerReadStatus = 0x0200;     // DX the port (0: LPT1): AH the status (below)

// Letters and digits of code page 437 as every side compares them (a key
// read, a text to find, a name DOS is given): a..z are A..Z, and every
// other byte, the accented letters too, is itself; the digits are 0..9.
constexpr std::uint8_t upperCase(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}
constexpr bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Text video memory: monochrome (mode 7) and colour (every other mode).
inline constexpr std::uint16_t monoSegment = 0xB000;
inline constexpr std::uint16_t colourSegment = 0xB800;
// Every text mode the reader uses is 80 columns wide; a cell is a character
// byte, then its attribute byte, and the rows follow one another.
inline constexpr int screenColumns = 80;
// The offset of the cell at 0-based column and row.
constexpr int cellOffset(int column, int row) { return (row * screenColumns + column) * 2; }

inline constexpr std::uint16_t cgaStatusPort = 0x3DA;  // bit 0 retrace, bit 3 vertical retrace
inline constexpr std::uint16_t cgaModePort = 0x3D8;    // mode control, bit 5 blink

// Int 17h, function 02h: the status of a printer port in AH. Ready means
// not busy and selected, with neither out of paper nor an I/O error; the
// time-out, acknowledge and reserved bits vary from one port to the next
// and say nothing about readiness.
inline constexpr std::uint8_t printerNotBusy = 0x80, printerPaperOut = 0x20, printerSelected = 0x10,
                              printerIoError = 0x08, printerTimeOut = 0x01;
constexpr bool printerIsReady(std::uint8_t status) {
    return (status & (printerNotBusy | printerPaperOut | printerSelected | printerIoError)) ==
           (printerNotBusy | printerSelected);
}

// DOS error codes the file services report.
inline constexpr std::uint16_t dosFileNotFound = 2;
inline constexpr std::uint16_t dosPathNotFound = 3;
inline constexpr std::uint16_t dosTooManyFiles = 4;
inline constexpr std::uint16_t dosAccessDenied = 5;
inline constexpr std::uint16_t dosInvalidHandle = 6;
inline constexpr std::uint16_t dosWriteFault = 29;
inline constexpr std::uint16_t dosDiskFull = 101;

// ---------------------------------------------------------------------------
// Processor: memory, ports, the interrupt flag, software interrupts.

// Stores one byte at segment:offset; a store outside video memory is lost.
void storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
// Stores one 16-bit word (low byte first) at segment:offset in one store.
void storeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
// A run of count words stored at segment:offset upwards, as count calls of
// storeWord in that order would store them, in one call (rep movsw): the
// words from `words`. Words past the end of video memory are lost; the
// run stays below offset 10000h.
void storeWords(std::uint16_t segment, std::uint16_t offset, const std::uint16_t* words, std::uint16_t count);
// The same with one word stored count times (rep stosw): a fill.
void fillWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value, std::uint16_t count);
// Reads one byte from an I/O port; a port nothing answers reads FFh.
std::uint8_t inPort(std::uint16_t port);
// Writes one byte to an I/O port.
void outPort(std::uint16_t port, std::uint8_t value);
// Clears the interrupt flag (cli).
void disableInterrupts();
// Sets the interrupt flag (sti).
void enableInterrupts();
// The segment of text video memory for the current mode: B000h in mode 7, else B800h.
std::uint16_t videoSegment();
// Loads AX..DI, DS and ES from regs, raises interrupt `number`, and stores all ten fields back, flags included.
void interrupt(std::uint8_t number, Registers& regs);

// ---------------------------------------------------------------------------
// Keyboard, console and clock.

// Empties the keyboard buffer.
void clearKeys();
// True once for each Ctrl+Break pressed since the last call.
bool takeBreak();
// The run time wrote this byte to standard output, already drawn in video memory; a platform that keeps the output takes it here.
void standardOutputByte(std::uint8_t byte);
// Sounds the bell.
void bell();
// Lets ms milliseconds pass; keys that arrive meanwhile stay in the keyboard buffer.
void sleepMs(std::uint16_t ms);

// The words after the program's name as DOS keeps them (the tail of the
// program segment prefix), without the closing CR.
struct CommandTail {
    const std::uint8_t* bytes;
    std::uint16_t length;
};
// The command tail; its bytes stay valid and unchanged for the whole run.
CommandTail commandTail();

// ---------------------------------------------------------------------------
// DOS files. A name is given as bytes and a length (no NUL); "LPT1" is the
// printer device. Every call gives 0 or a DOS error code, as int 21h does
// in AX with the carry flag; an open or a create gives its handle (0 or
// more) through `handle`, which a failure leaves as it was.

// Opens an existing file or device for reading: 0, or dosFileNotFound, dosAccessDenied ...
std::uint16_t fileOpen(const std::uint8_t* name, std::uint8_t length, int& handle);
// Creates a file, or empties it, for writing (for LPT1: starts a print job): 0, or an error.
std::uint16_t fileCreate(const std::uint8_t* name, std::uint8_t length, int& handle);
// Writes count bytes to an open handle: 0, or a DOS error code (dosDiskFull when not all of them were written).
std::uint16_t fileWrite(int handle, const std::uint8_t* bytes, std::uint16_t count);
// Closes a handle, which is free afterwards whatever the result: 0, or a DOS error code.
std::uint16_t fileClose(int handle);

// Ends the program with this exit code, giving back what it took from the PC. Never returns.
[[noreturn]] void halt(std::uint8_t exitCode);

}  // namespace pc
