// The harness of the DOS differential test: one key script run twice, on
// the script host (the emulated PC, the oracle) and as FOLIO.EXE under the
// key feeder in DOSBox, each run giving the same record: the screen at each
// mark (before each batch of keys goes in) and at the end, how the program
// ended, the printer bytes and the files it wrote.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/script/script.hpp"
#include "pc/machine.hpp"

namespace dostest {

// One key script and the machine it runs on.
struct Scenario {
    std::string name;
    pc::Adapter adapter = pc::Adapter::vga;
    int rows = 25;
    std::string commandLine;
    std::vector<host::Batch> batches;
    std::string manuscript;  // code page 437 bytes to bind; empty: the built-in one
};

// Every cell of the screen and the state around it.
struct Screen {
    int mode = 0, rows = 0;
    int cursorColumn = 0, cursorRow = 0;     // 0-based, as the BIOS keeps them
    int cursorStart = 0, cursorEnd = 0;      // scan lines as set by int 10h 01h
    int blink = -1;                          // 1 blink, 0 bright backgrounds, -1 not known
    std::vector<std::uint8_t> cells;         // rows x 160 bytes of video memory
    std::size_t printerBytes = 0;            // the bytes LPT1 had taken so far
};

struct Outcome {
    std::vector<Screen> screens;             // one per mark, then the last screen
    bool ended = false;                      // the keys ran out while the program waited
    int exitCode = -1;
    std::string printer;                     // bytes sent to LPT1
    std::map<std::string, std::string> files;  // upper-cased name -> contents
    std::string problem;                     // the run could not be made or read
    double seconds = 0;
};

// The emulated run, its files on the script host's disk in memory.
Outcome runEmulated(const Scenario& s);

// The DOS run: FOLIO.EXE from dosDir (bound to s.manuscript when given)
// under the key feeder `feeder`, DOSBox on a folder made in dir.
Outcome runDos(const Scenario& s, const std::string& dosDir, const std::string& feeder, const std::string& bindTool,
               const std::string& dir);

// The differences, one line each (at most a few cells per screen), the
// other run named `side`; empty when the runs agree.
std::vector<std::string> compare(const Outcome& emulated, const Outcome& other, const std::string& side = "DOS");

// What is wrong with the prompt a run left, one line each: a program that
// ended itself (Esc, Ctrl+Break, a bad colour number) must leave the cursor
// visible in its normal shape and blinking on, where the run can tell.
std::vector<std::string> promptLeft(const Outcome& o, const std::string& side);

// The key scripts both differential tests run (scenarios.cpp), and the
// manuscript that the bound ones carry.
std::vector<Scenario> scenarios();
std::string boundManuscript();

// The record every run of a script leaves in its folder, as the key feeder
// writes it (tests/dos/feeder/feeder.cpp): KEYS.TXT, the script, one batch
// a line; DUMPS.BIN, the screens; PRINTER.BIN and RESULT.TXT; and the
// files the program wrote beside them.
std::string keyScript(const Scenario& s);
bool readDumps(const std::string& bytes, std::vector<Screen>& screens);
std::map<std::string, std::string> filesIn(const std::string& dir);

std::string upper(std::string s);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Runs a program with the environment plus `extra`, its output to `log`;
// false after the timeout (the program is killed) or when it cannot start.
bool runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra, const std::string& log,
                std::string& problem);

}  // namespace dostest
