#include "viewer/console.hpp"

namespace viewer {

std::uint8_t drawAttr = 0x07;
std::uint8_t startAttr = 0x07;
Cell windowMin = {0, 0};
Cell windowMax = {79, 24};
TextFile standardOutput;
bool extendedKey = false;
bool checkSnow = false;
ExitProcedure exitProc = nullptr;

namespace {

std::uint16_t pendingIoError = 0;
bool extendedPending = false;
std::uint8_t pendingScan = 0;

constexpr std::uint8_t breakText[] = {'^', 'C'};

// The rows of the screen, asked of the BIOS when the run time starts and
// after each mode set, the only calls that change them.
std::uint8_t screenRows = 25;

std::uint8_t screenRowCount() {
    // EGA, MCGA and VGA report their rows through the font information call;
    // older adapters leave DL as it was, and always have 25.
    pc::Registers r = videoInterrupt(pc::videoFontInfo, 0x0000, 0, 24);
    return static_cast<std::uint8_t>(pc::lo(r.dx) + 1);
}

// Where the BIOS cursor is, as the run time last placed it or asked for
// it: nothing else moves it while the program runs, and a mode set (or the
// start) makes it unknown until the BIOS is asked again.
struct KnownCursor {
    bool known = false;
    std::uint8_t x = 0, y = 0;
};
KnownCursor biosCursor;

void cursorAt(std::uint8_t& x, std::uint8_t& y) {
    if (!biosCursor.known) {
        pc::Registers r = videoInterrupt(pc::videoReadCursor);
        biosCursor = {true, pc::lo(r.dx), pc::hi(r.dx)};
    }
    x = biosCursor.x;
    y = biosCursor.y;
}

void placeCursor(std::uint8_t x, std::uint8_t y) {
    if (biosCursor.known && biosCursor.x == x && biosCursor.y == y) return;
    videoInterrupt(pc::videoSetCursor, 0, 0, pc::word(y, x));
    biosCursor = {true, x, y};
}

void scrollUpOne() {
    videoInterrupt(pc::videoScrollUp | 1, pc::word(drawAttr, 0), pc::word(windowMin.y, windowMin.x),
                   pc::word(windowMax.y, windowMax.x));
}

[[noreturn]] void breakProgram() {
    pc::clearKeys();
    extendedPending = false;
    writeBytes(standardOutput, breakText, 2);
    writeLineEnd(standardOutput);
    haltProgram(breakExitCode);
}

void checkBreak() {
    if (pc::takeBreak()) breakProgram();
}

void storeConsoleCell(std::uint8_t x, std::uint8_t y, std::uint8_t c) {
    if (checkSnow) waitForRetrace();
    pc::storeWord(pc::videoSegment(), static_cast<std::uint16_t>(pc::cellOffset(x, y)), pc::word(drawAttr, c));
    if (checkSnow) pc::enableInterrupts();
}

// One character of standard output at the cursor (x, y), in drawAttr,
// wrapping at the window's right edge and scrolling the window at its
// bottom; the caller reads the BIOS cursor before a run of characters and
// places it after them.
void consoleChar(std::uint8_t c, std::uint8_t& x, std::uint8_t& y) {
    pc::standardOutputByte(c);
    if (c == 7) {
        pc::bell();
        return;
    }
    if (c == 13) {
        x = windowMin.x;
    } else if (c == 10) {
        ++y;
    } else if (c == 8) {
        if (x > windowMin.x) --x;
    } else {
        storeConsoleCell(x, y, c);
        if (++x > windowMax.x) {
            x = windowMin.x;
            ++y;
        }
    }
    if (y > windowMax.y) {
        scrollUpOne();
        y = windowMax.y;
    }
}

void recordError(std::uint16_t code) {
    if (pendingIoError == 0) pendingIoError = code;
}

std::uint16_t dosToIo(std::uint16_t dos) {
    switch (dos) {
        case 0:
        case pc::dosFileNotFound:
        case pc::dosPathNotFound:
        case pc::dosTooManyFiles:
        case pc::dosAccessDenied: return dos;
        case pc::dosWriteFault: return ioDeviceWriteFault;
        default: return ioDiskWriteError;
    }
}

// What a DOS file service gave: its error recorded as the run time's; true
// when it succeeded.
bool dosDone(std::uint16_t dosError) {
    recordError(dosToIo(dosError));
    return dosError == 0;
}

void writeBuffer(TextFile& file) {
    if (file.count == 0) return;
    std::uint8_t count = file.count;
    file.count = 0;
    dosDone(pc::fileWrite(file.handle, file.buffer, count));
}

// A write may go ahead: no error is recorded, and the file is open for
// output (otherwise that is recorded).
bool openForOutput(const TextFile& file) {
    if (pendingIoError != 0) return false;
    if (file.mode == TextFile::Mode::output) return true;
    recordError(file.mode == TextFile::Mode::closed ? ioFileNotOpen : ioNotOpenForOutput);
    return false;
}

int hexValue(std::uint8_t c) {
    if (pc::isDigit(c)) return c - '0';
    std::uint8_t u = upCase(c);
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Opens the assigned file for reading or writing; a file still open is
// closed first.
void openFile(TextFile& file, TextFile::Mode mode) {
    if (pendingIoError != 0) return;
    if (file.mode != TextFile::Mode::closed) closeFile(file);
    const std::uint8_t* name = file.name.data();
    int h = -1;
    std::uint16_t err = mode == TextFile::Mode::input ? pc::fileOpen(name, file.name.length(), h)
                                                      : pc::fileCreate(name, file.name.length(), h);
    if (!dosDone(err)) return;
    file.handle = h;
    file.mode = mode;
    file.count = 0;
}

// Walks the words of the command tail, appending the bytes of word n
// (1-based; 0: none) to `word`; gives the number of words.
std::uint8_t walkWords(std::uint8_t n, String& word) {
    pc::CommandTail tail = pc::commandTail();
    std::uint8_t index = 0;
    bool inWord = false;
    for (unsigned i = 0; i < tail.length; ++i) {
        std::uint8_t c = tail.bytes[i];
        bool sep = c <= 32;
        if (!sep && !inWord) ++index;
        inWord = !sep;
        if (!sep && index == n) word.append(c);
    }
    return index;
}

// What the run time knows of the screen, taken again at the start and
// after a mode set: the cursor unknown, the rows asked of the BIOS, the
// window the whole screen.
void takeScreen() {
    biosCursor = {};
    screenRows = screenRowCount();
    windowMin = {0, 0};
    windowMax = {79, static_cast<std::uint8_t>(screenRows - 1)};
}

}  // namespace

// Port 3DAh: bit 0 is on while the CGA is not drawing (a horizontal or the
// vertical retrace), bit 3 during the vertical retrace. A horizontal
// retrace already under way may be too short for the store: let it end
// and store as the next begins; the vertical one is long enough at once.
void waitForRetrace() {
    constexpr std::uint8_t retraceHorizontal = 0x01, retraceVertical = 0x08;
    pc::disableInterrupts();
    for (;;) {
        std::uint8_t status = pc::inPort(pc::cgaStatusPort);
        if (status & retraceVertical) return;
        if (!(status & retraceHorizontal)) break;
    }
    while (!(pc::inPort(pc::cgaStatusPort) & retraceHorizontal)) {
    }
}

void initRunTime() {
    pc::Registers mode = videoInterrupt(pc::videoReadState);
    std::uint8_t m = pc::lo(mode.ax);
    if (!(m <= 3 || m == 7)) videoInterrupt(pc::videoSetMode | 3);
    takeScreen();
    pc::Registers under = videoInterrupt(pc::videoReadCell);
    startAttr = static_cast<std::uint8_t>(pc::hi(under.ax) & 0x7F);
    drawAttr = startAttr;
    pendingIoError = 0;
    extendedPending = false;
    pendingScan = 0;
    extendedKey = false;
    checkSnow = false;
    exitProc = nullptr;
    standardOutput = TextFile{};
    standardOutput.console = true;
    standardOutput.mode = TextFile::Mode::output;
}

bool keyAvailable() {
    checkBreak();
    if (extendedPending) return true;
    pc::Registers r{pc::keyboardPeek};
    callInterrupt(pc::interruptKeyboard, r);
    return (r.flags & pc::zeroFlag) == 0;
}

std::uint8_t readKey() {
    checkBreak();
    if (extendedPending) {
        extendedPending = false;
        return pendingScan;
    }
    pc::Registers r{pc::keyboardRead};
    callInterrupt(pc::interruptKeyboard, r);
    checkBreak();
    std::uint8_t c = pc::lo(r.ax);
    if (c == 0) {
        extendedPending = true;
        pendingScan = pc::hi(r.ax);
    }
    return c;
}

std::uint8_t readKeyCode() {
    while (!keyAvailable()) dosIdle();
    std::uint8_t code = readKey();
    extendedKey = code == 0;
    if (extendedKey) code = readKey();
    return code;
}

void dosIdle() {
    pc::Registers r;
    callInterrupt(pc::interruptDosIdle, r);
}

void delayMs(std::uint16_t ms) { pc::sleepMs(ms); }

void setTextMode(std::uint8_t mode) {
    videoInterrupt(pc::videoSetMode | mode);
    takeScreen();
    drawAttr = startAttr;
}

void setWindow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    if (x1 < 1 || y1 < 1 || x2 > 80 || y2 > screenRows || x1 > x2 || y1 > y2) return;
    windowMin = {static_cast<std::uint8_t>(x1 - 1), static_cast<std::uint8_t>(y1 - 1)};
    windowMax = {static_cast<std::uint8_t>(x2 - 1), static_cast<std::uint8_t>(y2 - 1)};
    placeCursor(windowMin.x, windowMin.y);
}

void insertLine() {
    std::uint8_t x, y;
    cursorAt(x, y);
    videoInterrupt(pc::videoScrollDown | 1, pc::word(drawAttr, 0), pc::word(y, windowMin.x),
                   pc::word(windowMax.y, windowMax.x));
}

void deleteLine() {
    std::uint8_t x, y;
    cursorAt(x, y);
    videoInterrupt(pc::videoScrollUp | 1, pc::word(drawAttr, 0), pc::word(y, windowMin.x),
                   pc::word(windowMax.y, windowMax.x));
}

void consoleGotoXY(std::uint8_t x, std::uint8_t y) {
    int cx = windowMin.x + x - 1;
    int cy = windowMin.y + y - 1;
    if (x < 1 || y < 1 || cx > windowMax.x || cy > windowMax.y) return;
    placeCursor(static_cast<std::uint8_t>(cx), static_cast<std::uint8_t>(cy));
}

std::uint8_t consoleWhereX() {
    std::uint8_t x, y;
    cursorAt(x, y);
    return static_cast<std::uint8_t>(x - windowMin.x + 1);
}

std::uint8_t consoleWhereY() {
    std::uint8_t x, y;
    cursorAt(x, y);
    return static_cast<std::uint8_t>(y - windowMin.y + 1);
}

void writeChar(TextFile& file, std::uint8_t c) { writeBytes(file, &c, 1); }

void writeBytes(TextFile& file, const std::uint8_t* bytes, unsigned count) {
    if (file.console) {
        checkBreak();
        if (count == 0) return;
        std::uint8_t x, y;
        cursorAt(x, y);
        for (unsigned i = 0; i < count; ++i) consoleChar(bytes[i], x, y);
        placeCursor(x, y);
        return;
    }
    if (!openForOutput(file)) return;
    for (unsigned i = 0; i < count && pendingIoError == 0; ++i) {
        file.buffer[file.count++] = bytes[i];
        if (file.count == sizeof file.buffer) writeBuffer(file);
    }
}

void flushFile(TextFile& file) {
    if (!file.console && openForOutput(file)) writeBuffer(file);
}

void writeNumber(TextFile& file, std::int32_t value, std::uint8_t width) {
    writeString(file, numberToString(value, width));
}

void writeLineEnd(TextFile& file) {
    static constexpr std::uint8_t crlf[] = {13, 10};
    writeBytes(file, crlf, 2);
}

void assignFile(TextFile& file, const ShortString<79>& name) {
    file = TextFile{};
    file.name = name;
}

void resetFile(TextFile& file) { openFile(file, TextFile::Mode::input); }

void rewriteFile(TextFile& file) { openFile(file, TextFile::Mode::output); }

// A close goes ahead even while an error is recorded: otherwise a job whose
// last writes failed would keep its DOS handle, and LPT1 its open job, for
// the rest of the run.
void closeFile(TextFile& file) {
    if (file.mode == TextFile::Mode::closed) {
        recordError(ioFileNotOpen);
        return;
    }
    if (file.mode == TextFile::Mode::output) writeBuffer(file);
    std::uint16_t err = pc::fileClose(file.handle);
    // The handle is gone whatever the close reported; a flush error found
    // just above stays the one recorded.
    file.mode = TextFile::Mode::closed;
    file.handle = -1;
    file.count = 0;
    dosDone(err);
}

std::uint16_t ioResult() {
    std::uint16_t code = pendingIoError;
    pendingIoError = 0;
    return code;
}

ParsedNumber parseNumber(const String& text) {
    unsigned n = text.length();
    unsigned i = 1;
    while (i <= n && text.at(i) == ' ') ++i;
    bool negative = false;
    if (i <= n && (text.at(i) == '+' || text.at(i) == '-')) {
        negative = text.at(i) == '-';
        ++i;
    }
    bool hex = i <= n && text.at(i) == '$';
    if (hex) ++i;
    if (i > n) return {0, static_cast<std::uint16_t>(n == 0 ? 1 : i)};
    std::uint32_t magnitude = 0;
    std::uint32_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    for (; i <= n; ++i) {
        std::uint8_t c = text.at(i);
        int d = hex ? hexValue(c) : (pc::isDigit(c) ? c - '0' : -1);
        std::uint32_t base = hex ? 16 : 10;
        if (d < 0 || magnitude > (limit - static_cast<std::uint32_t>(d)) / base) {
            return {0, static_cast<std::uint16_t>(i)};
        }
        magnitude = magnitude * base + static_cast<std::uint32_t>(d);
    }
    std::uint32_t bits = negative ? 0u - magnitude : magnitude;
    return {static_cast<std::int32_t>(bits), 0};
}

String numberToString(std::int32_t value, std::uint8_t width) {
    std::uint8_t digits[11];
    unsigned count = 0;
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        digits[count++] = static_cast<std::uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    unsigned total = count + (value < 0 ? 1 : 0);
    String out;
    for (unsigned k = total; k < width; ++k) out.append(' ');
    if (value < 0) out.append('-');
    while (count > 0) out.append(digits[--count]);
    return out;
}

std::uint8_t paramCount() {
    String none;
    return walkWords(0, none);
}

String paramStr(std::uint8_t n) {
    String word;
    walkWords(n, word);
    return word;
}

std::uint8_t upCase(std::uint8_t c) { return pc::upperCase(c); }

void haltProgram(std::uint8_t exitCode) {
    if (ExitProcedure last = exitProc) {
        exitProc = nullptr;
        last();
    }
    pc::halt(exitCode);
}

void callInterrupt(std::uint8_t number, pc::Registers& regs) { pc::interrupt(number, regs); }

pc::Registers videoInterrupt(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx) {
    pc::Registers r{ax, bx, cx, dx};
    callInterrupt(pc::interruptVideo, r);
    return r;
}

}  // namespace viewer
