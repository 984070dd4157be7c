// The script host: runs the reader in tests, fuzzing and benchmarks.
//
// Keys come in batches. A batch enters the keyboard buffer only when the
// reader waits for a key with an empty buffer (or, for a batch that asks
// for it, after that many key polls in a row found the buffer empty, so
// that a key can arrive in the middle of long work). The buffer is the
// PC's, of 15 keys: a batch of more loses the rest, as a PC would, unless
// it is paced, like a paste into the terminal, its keys going in as the
// buffer has room. When the last batch is used up and the reader waits
// again, the run ends. The clock is virtual: a delay costs no real time.
// Printer bytes, standard output, bells and the exit code are captured,
// and every cell of the screen can be read back.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/script_disk.hpp"
#include "pc/keyboard.hpp"
#include "pc/machine.hpp"
#include "viewer/state.hpp"

namespace host {

struct Key {
    std::uint8_t character;
    std::uint8_t scan;
};

// The keys of the tests by name, as the BIOS gives them (pc/keyboard.hpp).
namespace keys {
inline constexpr Key esc{27, pc::scanEsc}, enter{13, pc::scanEnter}, backspace{8, pc::scanBackspace};
inline constexpr Key tab{9, pc::scanTab}, space{32, pc::scanSpace};
inline constexpr Key extended(std::uint8_t scan) { return Key{0, scan}; }
inline constexpr Key up = extended(pc::scanUp), down = extended(pc::scanDown);
inline constexpr Key left = extended(pc::scanLeft), right = extended(pc::scanRight);
inline constexpr Key pageUp = extended(pc::scanPageUp), pageDown = extended(pc::scanPageDown);
inline constexpr Key home = extended(pc::scanHome), end = extended(pc::scanEnd);
inline constexpr Key ins = extended(pc::scanIns), del = extended(pc::scanDel), f1 = extended(pc::scanF1);
inline constexpr Key ctrlPageUp = extended(pc::scanCtrlPageUp), ctrlPageDown = extended(pc::scanCtrlPageDown);
// Ctrl+Break: not a key in the buffer but a request the run time notices.
inline constexpr Key ctrlBreak{0, 0xFF};
inline constexpr Key ch(char c) { return Key{static_cast<std::uint8_t>(c), 0}; }
// Alt+0..Alt+9 as the BIOS reports them.
inline constexpr Key alt(int digit) {
    return extended(digit == 0 ? pc::scanAlt0 : static_cast<std::uint8_t>(pc::scanAlt1 + digit - 1));
}
}  // namespace keys

std::vector<Key> typed(std::string_view text);

struct Batch {
    std::vector<Key> keys;
    std::uint32_t afterPolls = 0;  // 0: enters when the reader waits
    int printerStatus = -1;        // LPT1's int 17h status from this batch on; -1: as it was
    bool paced = false;            // the keys wait in the host and go in as the buffer has room
};

// A batch of keys that may be more than the keyboard buffer holds.
inline Batch paced(std::vector<Key> keys) { return Batch{std::move(keys), 0, -1, true}; }

class ScriptHost;

struct ScriptConfig {
    pc::Adapter adapter = pc::Adapter::vga;
    int rows = 25;
    std::string commandLine;            // the command tail, words separated by blanks
    std::uint8_t printerStatus = 0x90;  // int 17h status: ready; a printer not ready takes no bytes
    bool printerWritesFail = false;
    bool useBuiltInManuscript = false;  // otherwise `manuscript` is loaded
    std::string manuscript;             // raw text bytes of the manuscript
    std::uint8_t startAttr = 0x07;
    // Fuzzing and benchmarks: called each time the reader waits for a key
    // with an empty buffer, before the next batch goes in or the run ends,
    // so that the state between two keys can be checked.
    std::function<void(ScriptHost&)> onWait;
    bool keepSnapshots = true;   // false: no snapshot before each batch
    // The disk: in memory, these files on it at the start (name: bytes)
    // and these names folders; or, where a test gives one, that disk (the
    // real one, as the terminal host has it: host/terminal/disk.hpp),
    // which the test keeps until the host is gone.
    std::map<std::string, std::string> files;
    std::vector<std::string> folders;
    pc::Disk* disk = nullptr;
};

// What the screen and the viewer held at one moment.
struct Snapshot {
    std::vector<std::uint8_t> video;
    std::shared_ptr<viewer::ViewerState> state;
    std::uint32_t clockMs = 0;
    int cursorColumn = 0, cursorRow = 0;  // 1-based
    bool cursorVisible = false;
    bool blink = true;
    std::size_t printerBytes = 0;  // the bytes the printer had received: the first of printer()

    std::uint8_t charAt(int column, int row) const;
    std::uint8_t attrAt(int column, int row) const;
    std::string row(int r) const;  // the 80 characters of row r
};

class ScriptHost final : public pc::Host {
public:
    explicit ScriptHost(ScriptConfig config);
    ~ScriptHost() override;

    // Runs the whole program (programEntry) with these batches, until it
    // ends itself or the batches are used up.
    void run(std::vector<Batch> batches);
    void run(std::vector<std::vector<Key>> batches);

    // Attaches the machine and starts the run time, for tests that call
    // single operations; call() then runs one with the run's catching.
    void boot();
    template <typename F>
    void call(F&& f) {
        boot();
        try {
            f();
        } catch (const Halt& h) {
            exitCode_ = h.code;
            halted_ = true;
        } catch (const End&) {
            ended_ = true;
        }
    }
    void queue(std::vector<Key> keys, std::uint32_t afterPolls = 0);

    pc::Machine& machine() { return *machine_; }
    bool halted() const { return halted_; }     // the program ended itself
    bool ended() const { return ended_; }       // the keys ran out
    int exitCode() const { return exitCode_; }
    const std::string& output() const { return output_; }
    const std::vector<std::uint8_t>& printer() const { return printer_; }
    int printerJobs() const { return printerJobs_; }
    // The files of the disk in memory, by name (none where the test gave a disk).
    const std::map<std::string, std::string>& files() const { return memoryDisk_.files(); }
    int bells() const { return bells_; }
    std::uint32_t clock() const { return clock_; }
    const std::vector<Snapshot>& snapshots() const { return snapshots_; }  // one before each batch, one at the end
    // The bottom row as each delay began: a timed message is on the screen
    // only during its delay. Kept with the snapshots.
    const std::vector<std::string>& delayRows() const { return delayRows_; }
    Snapshot snapshot();

    std::uint8_t charAt(int column, int row) const { return machine_->cellChar(column, row); }
    std::uint8_t attrAt(int column, int row) const { return machine_->cellAttr(column, row); }
    std::string row(int r) const;

    // pc::Host
    void waitForInput(pc::Machine& machine, int timeoutMs) override;
    std::uint32_t nowMs() override { return clock_; }
    void sleepMs(pc::Machine& machine, std::uint32_t ms) override;
    void keyPoll(pc::Machine& machine, std::uint32_t emptyPolls) override;
    void bell() override { ++bells_; }
    void standardOutputByte(std::uint8_t byte) override { output_.push_back(static_cast<char>(byte)); }
    std::uint8_t printerStatus() override { return config_.printerStatus; }
    bool printerOpen() override;
    bool printerWrite(const std::uint8_t* bytes, std::size_t count) override;
    bool printerClose() override { return !config_.printerWritesFail; }
    pc::Disk& disk() override { return config_.disk ? *config_.disk : memoryDisk_; }
    [[noreturn]] void halt(pc::Machine& machine, int exitCode) override;

    // Polls in a row, work or not, after which the next batch goes in. The
    // clock is virtual and the keys come in batches, so no poll waits: the
    // limit makes sure that a loop that only polls (the help box) gets its
    // next batch, and it is above the polls of any job (a print job polls
    // once per byte), so that no job is cut short by keys meant for after it.
    static constexpr std::uint32_t idlePollLimit = 100000;

private:
    struct Halt {
        int code;
    };
    struct End {};
    void pushNextBatch();
    void refill();  // the keys of a paced batch into the buffer while it has room

    ScriptConfig config_;
    MemoryDisk memoryDisk_;
    std::unique_ptr<pc::Machine> machine_;
    std::vector<Batch> batches_;
    std::size_t nextBatch_ = 0;
    std::deque<Key> typedAhead_;  // the keys of a paced batch not yet in the buffer
    bool booted_ = false;
    bool halted_ = false;
    bool ended_ = false;
    int exitCode_ = -1;
    std::string output_;
    std::vector<std::uint8_t> printer_;
    int printerJobs_ = 0;
    int bells_ = 0;
    std::uint32_t clock_ = 0;
    std::vector<Snapshot> snapshots_;
    std::vector<std::string> delayRows_;
};

// Puts raw text bytes into the manuscript block (length, text, blanks).
// The built-in block is saved the first time and put back by
// restoreBuiltInManuscript (every ScriptHost does so when it goes).
void loadManuscript(std::string_view text);
void restoreBuiltInManuscript();

}  // namespace host
