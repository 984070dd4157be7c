// The web PC's keyboard, clock, printer, files and end: the rest of the
// reader's seam, each reaching the page through imports.hpp.
#include "web/imports.hpp"
#include "pc/keyboard.hpp"
#include "web/pc.hpp"

namespace web {

std::uint8_t commandTailBytes[127];
std::uint16_t commandTailLength = 0;

namespace {

// ---------------------------------------------------------------------------
// The keyboard buffer: 16 (character, scan code) words, as the BIOS keeps
// them, of which one always stays free, so it holds 15 keys; a key that
// finds it full waits in the page's queue.

constexpr unsigned bufferSize = 16;
constexpr unsigned bufferKeys = bufferSize - 1;
std::uint16_t keys[bufferSize];
unsigned keyHead = 0, keyCount = 0;
bool breakPending = false;

// The waiting rule. A key poll that finds nothing is either part of a loop
// that only waits for a key (nothing else happens between two polls: the
// help box) or of long work that looks for Esc now and then (a print job,
// whose output goes out a buffer at a time). Work gets a turn of the page
// every so many polls, to show its progress and take keys; a loop that has
// stored nothing for this many polls, with no print or file job open,
// waits for a key without using the processor. (The other hosts draw this
// line further on: pc/host.hpp, at keyPoll.)
constexpr std::uint32_t quietPollLimit = 64;
constexpr std::uint32_t pollsPerTurn = 4096;
std::uint32_t emptyPolls = 0, quietPolls = 0, activityAtLastPoll = 0;

// The main loop writes the reading position to standard output just before
// it waits for its next key; a find writes it too, before a message that
// waits by the clock, and no dialogue writes there but the bell. So a reader
// that waits for a key and has written the position since it took its last
// one rests in its main loop, where a key of the page's moves does just what
// it does there.
constexpr std::uint8_t bellByte = 7;
bool resting = false;

bool jobOpen();

void pushKey(pc::BiosKey k) {
    if (k.none() || keyCount == bufferKeys) return;
    keys[(keyHead + keyCount++) % bufferSize] = pc::word(k.scan, k.character);
}

pc::BiosKey decodeKey(std::int32_t event) {
    auto low = static_cast<std::uint8_t>(event & 0xFF);
    switch (event >> 16) {
        case keyCharacter: return pc::codePageKey(low);
        case keyPad: return pc::padKey(static_cast<pc::PadKey>(low), {(event & 0x100) != 0, (event & 0x200) != 0,
                                                                         (event & 0x400) != 0});
        case keyAlt: return pc::altKey(low);
        case keyBios: return pc::BiosKey{low, static_cast<std::uint8_t>((event >> 8) & 0xFF)};
        default: return {};
    }
}

// Moves the keys the page has queued into the buffer while there is room.
void takePageKeys() {
    while (keyCount < bufferKeys) {
        std::int32_t event = pageTakeKey();
        if (event == keyNone) return;
        if (event >> 16 == keyBreak) breakPending = true;
        else pushKey(decodeKey(event));
    }
}

void waitForPage(std::int32_t timeoutMs) {
    pageWaitInput(timeoutMs);
    takePageKeys();
}

std::uint16_t frontKey() { return keys[keyHead]; }

void dropFrontKey() {
    keyHead = (keyHead + 1) % bufferSize;
    --keyCount;
}

// int 16h AH = 01h found no key.
void emptyPoll() {
    ++emptyPolls;
    if (screen.activity != activityAtLastPoll) quietPolls = 0;
    else ++quietPolls;
    activityAtLastPoll = screen.activity;
    if (quietPolls > quietPollLimit && !jobOpen()) {
        quietPolls = 0;
        waitForPage(-1);
    } else if (emptyPolls % pollsPerTurn == 0) {
        waitForPage(0);
    }
}

// int 16h: AH = 00h waits for a key and takes it (AL the character, 0 for
// an extended key, AH the scan code); AH = 01h shows it without taking it,
// ZF set when there is none.
void keyboardBios(pc::Registers& regs) {
    std::uint8_t ah = pc::hi(regs.ax);
    if (ah == 0x00 || ah == 0x10) {
        takePageKeys();
        while (keyCount == 0 && !breakPending) waitForPage(-1);
        if (keyCount == 0) {
            regs.ax = 0;
            return;
        }
        regs.ax = frontKey();
        dropFrontKey();
        emptyPolls = 0;
        resting = false;
    } else if (ah == 0x01 || ah == 0x11) {
        takePageKeys();
        if (keyCount == 0 && !breakPending) emptyPoll();
        if (keyCount == 0) {
            regs.flags |= pc::zeroFlag;
        } else {
            emptyPolls = 0;
            regs.flags &= static_cast<std::uint16_t>(~pc::zeroFlag);
            regs.ax = frontKey();
        }
    }
}

// int 17h AH = 02h: the status of the port in DX (0 = LPT1) in AH.
void printerBios(pc::Registers& regs) {
    if (pc::hi(regs.ax) != 0x02) return;
    pc::setHi(regs.ax, regs.dx == 0 ? static_cast<std::uint8_t>(pagePrinterStatus()) : 0x00);
}

// ---------------------------------------------------------------------------
// DOS files: eight handles, each the printer device or a file job of the page.

struct Handle {
    bool used = false;
    bool printer = false;
    bool writing = false;  // created: a print job or a file job is open
    std::int32_t job = -1;
};
Handle handles[8];

int freeHandle() {
    for (int i = 0; i < 8; ++i) {
        if (!handles[i].used) return i;
    }
    return -1;
}

bool validHandle(int h) { return h >= 0 && h < 8 && handles[h].used; }

bool jobOpen() {
    for (const Handle& h : handles) {
        if (h.writing) return true;
    }
    return false;
}

std::uint8_t upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

// LPT1 in any case, with or without its colon.
bool isPrinterName(const std::uint8_t* name, std::uint8_t length) {
    constexpr std::uint8_t device[] = {'L', 'P', 'T', '1', ':'};
    if (length != 4 && !(length == 5 && name[4] == ':')) return false;
    for (int i = 0; i < 4; ++i) {
        if (upper(name[i]) != device[i]) return false;
    }
    return true;
}

// A free handle, found free just before, becomes h.
std::uint16_t takeHandle(Handle h, int& handle) {
    handle = freeHandle();
    handles[handle] = h;
    return 0;
}

}  // namespace

std::uint32_t emptyKeyPolls() { return emptyPolls; }
bool readerResting() { return resting; }

}  // namespace web

namespace pc {

using namespace web;

void interrupt(std::uint8_t number, Registers& regs) {
    switch (number) {
        case 0x10: videoBios(regs); break;
        case 0x16: keyboardBios(regs); break;
        case 0x17: printerBios(regs); break;
        case 0x28: waitForPage(-1); break;  // DOS idle: the page waits for a key
        default: break;
    }
}

void clearKeys() { keyHead = keyCount = 0; }

bool takeBreak() {
    takePageKeys();
    bool was = breakPending;
    breakPending = false;
    return was;
}

// The run time has drawn the byte; the page shows video memory only.
void standardOutputByte(std::uint8_t b) {
    if (b != bellByte) resting = true;
}

void bell() { pageBell(); }

void sleepMs(std::uint16_t ms) {
    pageSleepMs(ms);
    takePageKeys();
}

CommandTail commandTail() { return {commandTailBytes, commandTailLength}; }

std::uint16_t fileOpen(const std::uint8_t* name, std::uint8_t length, int& handle) {
    if (freeHandle() < 0) return dosTooManyFiles;
    // A device always exists; opening it to read starts no print job.
    if (isPrinterName(name, length)) return takeHandle({true, true, false, -1}, handle);
    if (length == 0 || pageFileExists(name, length) == 0) return dosFileNotFound;
    return takeHandle({true, false, false, -1}, handle);
}

std::uint16_t fileCreate(const std::uint8_t* name, std::uint8_t length, int& handle) {
    if (freeHandle() < 0) return dosTooManyFiles;
    if (isPrinterName(name, length)) return pagePrinterOpen() ? takeHandle({true, true, true, -1}, handle) : dosWriteFault;
    std::int32_t job = length == 0 ? -1 : pageFileCreate(name, length);
    if (job < 0) return dosPathNotFound;
    return takeHandle({true, false, true, job}, handle);
}

std::uint16_t fileWrite(int handle, const std::uint8_t* bytes, std::uint16_t count) {
    if (!validHandle(handle)) return dosInvalidHandle;
    Handle& h = handles[handle];
    if (!h.writing) return dosAccessDenied;
    if (count == 0) return 0;
    ++screen.activity;
    // A printer that is not ready takes nothing.
    if (h.printer)
        return pc::printerIsReady(static_cast<std::uint8_t>(pagePrinterStatus())) && pagePrinterWrite(bytes, count)
                   ? 0
                   : dosWriteFault;
    return pageFileWrite(h.job, bytes, count) ? 0 : dosDiskFull;
}

std::uint16_t fileClose(int handle) {
    if (!validHandle(handle)) return dosInvalidHandle;
    Handle h = handles[handle];
    handles[handle] = Handle{};
    if (!h.writing) return 0;
    if (h.printer) return pagePrinterClose() ? 0 : dosWriteFault;
    return pageFileClose(h.job) ? 0 : dosDiskFull;
}

void halt(std::uint8_t exitCode) {
    pageExit(exitCode);
    __builtin_trap();  // the page never comes back here
}

}  // namespace pc
