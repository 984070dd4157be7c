// The web PC's keyboard, clock, printer, files and end: the rest of the
// reader's seam, each reaching the page through imports.hpp.
#include "web/imports.hpp"
#include "pc/dos_files.hpp"
#include "pc/keyboard.hpp"
#include "pc/keyboard_bios.hpp"
#include "web/pc.hpp"

namespace web {

std::uint8_t commandTailBytes[127];
std::uint16_t commandTailLength = 0;

namespace {

// ---------------------------------------------------------------------------
// The keyboard: the BIOS's buffer of 15 keys (pc/keyboard_bios.hpp); a key
// that finds it full waits in the page's queue.

pc::KeyboardBios keyboard;
pc::DosFiles files;  // the handle table (DOS files, below): the waiting rule asks it

// The waiting rule. A key poll that finds nothing is either part of a loop
// that only waits for a key (nothing else happens between two polls: the
// help box) or of long work that looks for Esc now and then (a print job,
// whose output goes out a buffer at a time). Work gets a turn of the page
// every so many polls, to show its progress and take keys; a loop that has
// stored nothing for this many polls, with no print or file job open,
// waits for a key without using the processor. Both are small, since a page
// that holds the browser's one thread for long freezes it.
constexpr std::uint32_t quietPollLimit = 64;
constexpr std::uint32_t pollsPerTurn = 4096;
std::uint32_t quietPolls = 0, activityAtLastPoll = 0;

// The main loop writes the reading position to standard output just before
// it waits for its next key; a find writes it too, before a message that
// waits by the clock, and no dialogue writes there but the bell. So a reader
// that waits for a key and has written the position since it took its last
// one rests in its main loop, where a key of the page's moves does just what
// it does there.
constexpr std::uint8_t bellByte = 7;
bool resting = false;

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
    while (!keyboard.full()) {
        std::int32_t event = pageTakeKey();
        if (event == keyNone) return;
        if (event >> 16 == keyBreak) keyboard.requestBreak();
        else if (pc::BiosKey k = decodeKey(event); !k.none()) keyboard.push(k.character, k.scan);
    }
}

void waitForPage(std::int32_t timeoutMs) {
    pageWaitInput(timeoutMs);
    takePageKeys();
}

// The keyboard BIOS's outside: the page's turns, and the waiting rule.
struct PageKeyboard {
    void waitForKey() { waitForPage(-1); }

    void emptyPoll(std::uint32_t emptyPolls) {
        if (screen.activity != activityAtLastPoll) quietPolls = 0;
        else ++quietPolls;
        activityAtLastPoll = screen.activity;
        if (quietPolls > quietPollLimit && !files.jobOpen()) {
            quietPolls = 0;
            waitForPage(-1);
        } else if (emptyPolls % pollsPerTurn == 0) {
            waitForPage(0);
        }
    }
};
PageKeyboard pageKeyboard;

// int 16h, on the keys the page has queued meanwhile.
void keyboardBios(pc::Registers& regs) {
    takePageKeys();
    if (keyboard.call(regs, pageKeyboard)) resting = false;
}

// int 17h AH = 02h: the status of the port in DX (0 = LPT1) in AH.
void printerBios(pc::Registers& regs) {
    if (pc::hi(regs.ax) != pc::hi(pc::printerReadStatus)) return;
    pc::setHi(regs.ax, regs.dx == 0 ? static_cast<std::uint8_t>(pagePrinterStatus()) : 0x00);
}

// ---------------------------------------------------------------------------
// DOS files: the handle table (pc/dos_files.hpp) over the page's file jobs
// and its printer. A file the page has written in this visit exists; the
// page has no directories.

struct PageFiles {
    pc::FileKind diskKind(const std::uint8_t* name, std::uint8_t length) {
        return pageFileExists(name, length) != 0 ? pc::FileKind::file : pc::FileKind::none;
    }
    std::int32_t diskCreate(const std::uint8_t* name, std::uint8_t length) {
        return pageFileCreate(name, length);
    }
    bool diskWrite(std::int32_t job, const std::uint8_t* bytes, std::uint16_t count) {
        ++screen.activity;
        return pageFileWrite(job, bytes, count) != 0;
    }
    bool diskClose(std::int32_t job) { return pageFileClose(job) != 0; }
    bool printerOpen() { return pagePrinterOpen() != 0; }
    // A printer that is not ready takes nothing.
    bool printerWrite(const std::uint8_t* bytes, std::uint16_t count) {
        ++screen.activity;
        return pc::printerIsReady(static_cast<std::uint8_t>(pagePrinterStatus())) && pagePrinterWrite(bytes, count) != 0;
    }
    bool printerClose() { return pagePrinterClose() != 0; }
};
PageFiles pageFiles;

}  // namespace

std::uint32_t emptyKeyPolls() { return keyboard.emptyPolls(); }
bool readerResting() { return resting; }

}  // namespace web

namespace pc {

using namespace web;

void interrupt(std::uint8_t number, Registers& regs) {
    switch (number) {
        case interruptVideo: videoBios(regs); break;
        case interruptKeyboard: keyboardBios(regs); break;
        case interruptPrinter: printerBios(regs); break;
        case interruptDosIdle: waitForPage(-1); break;  // the page waits for a key
        default: break;
    }
}

void clearKeys() { keyboard.clear(); }

bool takeBreak() {
    takePageKeys();
    return keyboard.takeBreak();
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
    return files.open(name, length, handle, pageFiles);
}

std::uint16_t fileCreate(const std::uint8_t* name, std::uint8_t length, int& handle) {
    return files.create(name, length, handle, pageFiles);
}

std::uint16_t fileWrite(int handle, const std::uint8_t* bytes, std::uint16_t count) {
    return files.write(handle, bytes, count, pageFiles);
}

std::uint16_t fileClose(int handle) { return files.close(handle, pageFiles); }

void halt(std::uint8_t exitCode) {
    pageExit(exitCode);
    __builtin_trap();  // the page never comes back here
}

}  // namespace pc
