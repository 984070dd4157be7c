// The run time's console and file services: what the reader uses of the
// keyboard, the clock, the console window, standard output, text files,
// number conversion, the command line and software interrupts.
//
// These play the part of a Pascal run time on the PC. They reach the
// machine only through the seam (seam/pc.hpp): BIOS interrupts, DOS
// services and video memory, of the emulated PC or of a real one.
#pragma once

#include <cstdint>

#include "seam/pc.hpp"
#include "viewer/shortstring.hpp"

namespace viewer {

// Console state. The window corners are 0-based screen cells; the cursor is
// the BIOS cursor of page 0.
struct Cell {
    std::uint8_t x, y;
};
extern std::uint8_t drawAttr;   // attribute of console output and of scrolled-in rows
extern std::uint8_t startAttr;  // attribute under the cursor at start, bit 7 cleared
extern Cell windowMin;          // top-left corner of the console window
extern Cell windowMax;          // bottom-right corner; screenRows = windowMax.y + 1

// On a CGA the console's own output waits for a retrace before each store
// into video memory, as direct video output does (the display set-up turns
// it on when it finds a CGA). waitForRetrace disables interrupts and
// returns as a retrace begins; the caller stores, then enables them.
extern bool checkSnow;
void waitForRetrace();

// Exit code of a program ended by Ctrl+Break.
inline constexpr std::uint8_t breakExitCode = 255;

// Start-up of the run time: a video mode other than 0..3 and 7 becomes mode 3;
// the window becomes the whole screen (the EGA/MCGA/VGA row count, else 25);
// startAttr and drawAttr become the attribute under the cursor, bit 7 clear.
// Also forgets every file, the pending I/O error and a pending extended key.
// extendedKey becomes false.
void initRunTime();

// Keyboard. readKey waits; an extended key gives 0, then its scan code, and
// keyAvailable is true while that second code is pending. A Ctrl+Break seen
// here empties the buffer, writes "^C" and a line end and ends the program.
bool keyAvailable();
std::uint8_t readKey();
void dosIdle();  // int 28h: lets DOS (here: the host) use the wait

// A whole key: waits for one, polling with the DOS idle call, and gives its
// code, the scan code of an extended key; extendedKey says which it was.
std::uint8_t readKeyCode();
extern bool extendedKey;  // the key readKeyCode read last was an extended key

void delayMs(std::uint16_t ms);

// Console window and cursor. setWindow takes 1-based screen corners and is
// ignored unless the window lies on the screen and is not inverted; it puts
// the cursor on the window's top-left cell. Positions are window-relative
// and 1-based; consoleGotoXY ignores a position outside the window.
void setTextMode(std::uint8_t mode);
void setWindow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);
void insertLine();  // rows from the cursor's row to the window's bottom move down
void deleteLine();  // rows below the cursor's row move up onto it
void consoleGotoXY(std::uint8_t x, std::uint8_t y);
std::uint8_t consoleWhereX();
std::uint8_t consoleWhereY();

// Text files, and standard output. A file's bytes are buffered 128 at a
// time, as a Pascal text file's are; errors show at the write that flushes
// and at the close. "LPT1" is the printer device.
struct TextFile {
    enum class Mode : std::uint8_t { closed, input, output };
    ShortString<79> name;
    Mode mode = Mode::closed;
    bool console = false;       // standard output: drawn in the console window
    int handle = -1;
    std::uint8_t count = 0;     // bytes waiting in the buffer
    std::uint8_t buffer[128] = {};
};
extern TextFile standardOutput;

void writeChar(TextFile& file, std::uint8_t c);
void writeBytes(TextFile& file, const std::uint8_t* bytes, unsigned count);
template <unsigned N>
void writeString(TextFile& file, const ShortString<N>& text) {
    writeBytes(file, text.data(), text.length());
}
inline void writeString(TextFile& file, const char* text) { writeString(file, ShortString<255>(text)); }
void writeNumber(TextFile& file, std::int32_t value, std::uint8_t width);  // right-aligned; 0: no blanks
void writeLineEnd(TextFile& file);                                       // CR LF

// Writes out what the buffer holds now, so that the file or the printer has
// every byte written so far; errors as for a write.
void flushFile(TextFile& file);

void assignFile(TextFile& file, const ShortString<79>& name);
void resetFile(TextFile& file);    // opens an existing file
void rewriteFile(TextFile& file);  // creates or empties the file
void closeFile(TextFile& file);
// Code of the last failed file operation, 0 if none; reading clears it.
// While a code is recorded, writes, reset and rewrite do nothing; a close
// still writes out what the file holds and gives its handle back, and the
// code recorded first is the one reported.
std::uint16_t ioResult();

// I/O error codes that ioResult reports: DOS's own codes for the four
// errors it shares with DOS, the run time's for the rest.
inline constexpr std::uint16_t ioFileNotFound = pc::dosFileNotFound, ioPathNotFound = pc::dosPathNotFound,
                               ioTooManyFiles = pc::dosTooManyFiles, ioAccessDenied = pc::dosAccessDenied;
inline constexpr std::uint16_t ioDiskWriteError = 101;
inline constexpr std::uint16_t ioFileNotOpen = 103;
inline constexpr std::uint16_t ioNotOpenForOutput = 105;
inline constexpr std::uint16_t ioDeviceWriteFault = 160;

// Text to number: leading blanks, an optional + or -, then decimal digits or
// "$" and hex digits. errorPos 0 means success; otherwise it is the 1-based
// position of the first unusable character (1 for an empty text, length + 1
// when the text ends too early) and value is 0. A decimal number must fit in
// 32 signed bits; a hex number in 32 bits, taken as signed ($FFFFFFFF = -1).
struct ParsedNumber {
    std::int32_t value;
    std::uint16_t errorPos;
};
ParsedNumber parseNumber(const String& text);
String numberToString(std::int32_t value, std::uint8_t width);

// The command line: words of the command tail, separated by bytes up to 32.
std::uint8_t paramCount();
String paramStr(std::uint8_t n);  // 1-based; empty when there is no such word

std::uint8_t upCase(std::uint8_t c);  // pc::upperCase: only a..z change

// Ends the program, after the exit procedure if one is set (once: it is
// cleared before it runs). The layer that changes the PC's state for the
// program's run sets it, so that every end puts back what a program must
// leave as it found it, an end by Ctrl+Break included.
using ExitProcedure = void (*)();
extern ExitProcedure exitProc;
[[noreturn]] void haltProgram(std::uint8_t exitCode);

// Loads the registers, raises the interrupt, stores all ten back.
void callInterrupt(std::uint8_t number, pc::Registers& regs);
// int 10h, the video BIOS, with these registers (the rest 0): the registers
// as the BIOS left them.
pc::Registers videoInterrupt(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0);

}  // namespace viewer
