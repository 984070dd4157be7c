// The emulated PC: a small model of the machine the reader was written for,
// with just what the reader and its run time use.
//
//   video     MDA (mode 7, 4 KB at B000h) or CGA/EGA/MCGA/VGA (mode 3, 32 KB
//             at B800h), 80 columns, 25 rows on MDA and CGA, 25..100 on the
//             others; every store is bounds-checked against the adapter
//   ports     3DAh (CGA status, simulated retrace), 3D8h (CGA mode control,
//             blink bit 5)
//   cpu       the interrupt flag (cli/sti)
//   bios      int 10h video, int 16h keyboard, int 17h printer, int 28h idle
//   dos       files by name, "LPT1" as the printer device
//
// The video BIOS, the keyboard BIOS and the DOS file table are the parts
// this PC shares with the web page's (video_bios, keyboard_bios,
// dos_files); the machine owns them and gives them its Host as their
// outside.
//
// Counters record stores, port reads and interrupt-flag changes so that
// tests can see the snow avoidance at work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/adapter.hpp"
#include "pc/dos_files.hpp"
#include "pc/host.hpp"
#include "pc/keyboard_bios.hpp"
#include "pc/video_bios.hpp"
#include "seam/pc.hpp"

namespace pc {

struct Counters {
    std::uint64_t byteStores = 0;          // video stores of one byte
    std::uint64_t wordStores = 0;          // video stores of one 16-bit word, those of runs included
    std::uint64_t wordRuns = 0;            // runs of word stores made in one call (storeWords, fillWords)
    std::uint64_t storesWithInterruptsOff = 0;
    std::uint64_t rejectedStores = 0;      // stores outside the adapter's memory
    std::uint64_t statusPortReads = 0;     // reads of port 3DAh
    std::uint64_t interruptsDisabled = 0;  // cli
    std::uint64_t interruptsEnabled = 0;   // sti
    std::uint64_t biosScrolls = 0;         // int 10h 06h/07h
    std::uint64_t fileWrites = 0;          // DOS writes to a file or the printer

    // The PC's work as the hosts tell a loop that only polls the keyboard
    // from long work (Host::keyPoll): stores, port reads, scrolls, writes.
    std::uint64_t work() const { return byteStores + wordStores + statusPortReads + biosScrolls + fileWrites; }
};

// What changed in video memory since the host last showed it, so that a
// host's work follows the change and not the size of the screen. Every
// store and BIOS scroll passes through the machine, which marks here, per
// row, the first and last column whose bytes it changed (a store of the
// value already there changes nothing). A scroll of whole rows is kept as
// an event, in order, and the marks move with the rows it moves: a host
// that moves its own copy of the rows the same way need look only at the
// marked cells. When the events overflow, or the mode changes, every cell
// counts as changed.
struct VideoChanges {
    static constexpr int maxScrolls = 16;
    static constexpr int trackedRows = 32768 / 160 + 1;  // the colour adapters' memory
    static constexpr std::uint8_t none = 0xFF;
    std::uint8_t first[trackedRows];  // first changed column, or none
    std::uint8_t last[trackedRows];   // last changed column
    ScrollEvent scrolls[maxScrolls];
    int scrollCount = 0;
    bool all = true;                  // everything counts as changed
    bool any = true;                  // something is marked, or a scroll kept
    // Every marked row lies in topRow..bottomRow (none marked: top above bottom).
    int topRow = 0, bottomRow = trackedRows - 1;

    VideoChanges() { clear(); all = true; }
    void clear();
    void mark(int row, int firstColumn, int lastColumn) {
        any = true;
        if (row < topRow) topRow = row;
        if (row > bottomRow) bottomRow = row;
        // none is above every column, so the first mark of a row sets both.
        if (firstColumn < first[row]) first[row] = static_cast<std::uint8_t>(firstColumn);
        if (lastColumn > last[row]) last[row] = static_cast<std::uint8_t>(lastColumn);
    }
    void markAll() { all = true; }
    bool rowChanged(int row) const { return first[row] != none; }
};

struct MachineConfig {
    Adapter adapter = Adapter::vga;
    int rows = 25;                 // used on EGA, MCGA and VGA; 25 on MDA/CGA
    std::string commandTail;       // the words after the program name
    std::uint8_t startAttr = 0x07; // attribute of the screen at power-on
};

class Machine {
public:
    Machine(Host& host, const MachineConfig& config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const { return config_; }

    // Video.
    Adapter adapter() const { return config_.adapter; }
    int rows() const { return bios_.rows; }
    std::uint8_t videoMode() const { return bios_.mode; }
    std::uint16_t videoSegment() const { return config_.adapter == Adapter::mda ? monoSegment : colourSegment; }
    std::size_t videoMemorySize() const;
    const std::uint8_t* videoMemory() const { return video_.data(); }
    std::uint8_t cellChar(int column, int row) const;   // 1-based
    std::uint8_t cellAttr(int column, int row) const;   // 1-based
    bool blinkEnabled() const { return bios_.blink; }
    int cursorRow() const { return bios_.cursorRow; }        // 0-based, BIOS
    int cursorColumn() const { return bios_.cursorColumn; }  // 0-based, BIOS
    std::uint8_t cursorStart() const { return bios_.cursorStart; }
    std::uint8_t cursorEnd() const { return bios_.cursorEnd; }
    bool cursorVisible() const;
    // The record of changed cells; the host clears it once it has shown them.
    const VideoChanges& changes() const { return changes_; }
    void clearChanges() { changes_.clear(); }

    // Memory and ports, as the processor sees them.
    void storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
    void storeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
    // A run of words: checked once, its change marked once per row.
    void storeWords(std::uint16_t segment, std::uint16_t offset, const std::uint16_t* words, std::uint16_t count);
    void fillWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value, std::uint16_t count);
    std::uint8_t loadByte(std::uint16_t segment, std::uint16_t offset) const;
    std::uint8_t inPort(std::uint16_t port);
    void outPort(std::uint16_t port, std::uint8_t value);
    void disableInterrupts();
    void enableInterrupts();
    bool interruptsOn() const { return interruptFlag_; }

    // Software interrupts 10h, 16h, 17h and 28h; any other does nothing.
    void interrupt(std::uint8_t number, Registers& regs);

    // Keyboard buffer of (character, scan code) pairs, filled by the host:
    // 15 keys, and a key that finds it full is lost (false), as on a PC.
    bool pushKey(std::uint8_t character, std::uint8_t scanCode) { return keyboard_.push(character, scanCode); }
    bool keyWaiting() const { return !keyboard_.empty(); }
    bool keyBufferFull() const { return keyboard_.full(); }
    std::size_t keysWaiting() const { return keyboard_.waiting(); }
    void clearKeys() { keyboard_.clear(); }
    // Ctrl+Break: the host sets it, the run time takes it.
    void requestBreak() { keyboard_.requestBreak(); }
    bool breakRequested() const { return keyboard_.breakRequested(); }
    bool takeBreak() { return keyboard_.takeBreak(); }

    // The command tail (DOS program segment prefix, offset 80h).
    const std::string& commandTail() const { return config_.commandTail; }

    // Clock.
    std::uint32_t nowMs() { return host_.nowMs(); }
    void sleepMs(std::uint32_t ms) { host_.sleepMs(*this, ms); }

    // Standard output, the bell (character 7 reached it) and the end of the
    // program, which never comes back.
    void standardOutputByte(std::uint8_t byte) { host_.standardOutputByte(byte); }
    void bell() { host_.bell(); }
    [[noreturn]] void halt(int exitCode);

    // DOS files: the handle table (dos_files.hpp) over the files of the
    // host's disk and its printer. Results as the seam's.
    std::uint16_t fileOpen(const std::uint8_t* name, std::uint8_t length, int& handle);
    std::uint16_t fileCreate(const std::uint8_t* name, std::uint8_t length, int& handle);
    std::uint16_t fileWrite(int handle, const std::uint8_t* bytes, std::uint16_t count);
    std::uint16_t fileClose(int handle);
    int openFiles() const { return files_.openCount(); }

    Counters counters;

private:
    void bios10(Registers& regs);
    void bios17(Registers& regs);
    void recordScroll(const ScrollEvent& e);
    std::uint32_t acceptRun(std::uint16_t segment, std::uint16_t offset, std::uint16_t count);
    void storeRun(std::uint32_t offset, std::uint32_t count, const std::uint8_t* bytes, bool repeatRow);

    // What the keyboard BIOS and the file table ask of this PC: the host's
    // waits, its disk and its printer. Every write that reaches the disk or
    // the printer counts as the PC's work.
    struct Outside {
        Machine& machine;
        void waitForKey() { machine.host_.waitForInput(machine, -1); }
        void emptyPoll(std::uint32_t emptyPolls) { machine.host_.keyPoll(machine, emptyPolls); }
        FileKind diskKind(const std::uint8_t* name, std::uint8_t length);
        std::int32_t diskCreate(const std::uint8_t* name, std::uint8_t length);
        bool diskWrite(std::int32_t file, const std::uint8_t* bytes, std::uint16_t count);
        bool diskClose(std::int32_t file) { return machine.host_.disk().close(file); }
        bool printerOpen() { return machine.host_.printerOpen(); }
        bool printerWrite(const std::uint8_t* bytes, std::uint16_t count);
        bool printerClose() { return machine.host_.printerClose(); }
    };

    Host& host_;
    Outside outside_{*this};
    MachineConfig config_;
    std::vector<std::uint8_t> video_;
    VideoBios bios_;  // its state, on video_
    bool interruptFlag_ = true;
    std::uint32_t retracePhase_ = 0;
    std::uint8_t cgaMode_ = 0x29;
    KeyboardBios keyboard_;
    VideoChanges changes_;
    std::uint8_t fillRow_[screenColumns * 2] = {};  // a row of fillValue_, for fillWords
    std::uint16_t fillValue_ = 0;
    bool fillReady_ = false;
    DosFiles files_;
};

// The character or the attribute byte of the cell at 1-based column and
// row of text video memory (the machine's, or a copy of it); 0 outside it.
enum class CellPart : std::uint8_t { character = 0, attribute = 1 };
std::uint8_t cellIn(const std::uint8_t* video, std::size_t size, int column, int row, CellPart part);

// The machine the reader runs on. A host attaches its machine before it
// starts the reader; the seam's functions (seam/pc.hpp, src/pc/seam.cpp)
// forward every call of the reader to it, and so find it inline.
inline Machine* attachedMachine = nullptr;
inline void attach(Machine* machine) { attachedMachine = machine; }
inline Machine& machine() { return *attachedMachine; }
inline bool attached() { return attachedMachine != nullptr; }

}  // namespace pc
