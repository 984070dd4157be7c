/*
 * Runs a scenario on the emulated PC and compares the record it leaves with the record of another
 * run. runEmulated drives the script host and takes a Screen through capture as each batch goes in
 * and once more at the end. keyScript writes the same batches as text for the key feeder, and
 * readDumps turns the bytes the feeder dumped back into Screens. compare then walks two Outcomes
 * field by field and returns the differences as text, while promptLeft judges a single Outcome.
 * Both kinds of run key their files by upper-cased name, so the two maps can be matched.
 */
#include "dos_harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace dostest {
namespace fs = std::filesystem;

namespace {

// What the feeder and DOSBox leave beside the files the program wrote.
const char* const runFiles[] = {"FOLIO.EXE", "FEED.COM", "KEYS.TXT", "DUMPS.BIN", "PRINTER.BIN",
                                "RESULT.TXT", "DOSBOX.CONF", "DOSBOX.LOG", "HOME"};

// The limit holds for each program runProgram starts, so binding a manuscript has it as well as
// DOSBox.
constexpr int dosboxTimeoutSeconds = 120;

}  // namespace

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 may have.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string readFile(const std::string& p) {
    // A missing file reads as an empty string, so a caller that must tell the two apart has to
    // test for the file itself.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& p, const std::string& bytes) {
    // Binary mode keeps the CR LF ends of the key script and the manuscript bytes exactly as
    // given; an existing file is replaced.
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool isRunFile(const std::string& name) {
    for (const char* f : runFiles)
        if (upper(name) == f) return true;
    return false;
}

std::map<std::string, std::string> filesIn(const std::string& dir) {
    std::map<std::string, std::string> out;
    // Only regular files directly in dir count; subfolders are not entered.
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file() && !isRunFile(name)) out[upper(name)] = readFile(e.path());
    }
    return out;
}

namespace {

Screen capture(host::ScriptHost& h) {
    const pc::Machine& m = h.machine();
    Screen s;
    s.printerBytes = h.printer().size();
    s.mode = m.videoMode();
    s.rows = m.rows();
    s.cursorColumn = m.cursorColumn();
    s.cursorRow = m.cursorRow();
    s.cursorStart = m.cursorStart();
    s.cursorEnd = m.cursorEnd();
    // The emulated machine can always tell its blink state, so this is 0 or 1 and never the -1 a
    // dump may carry.
    s.blink = m.blinkEnabled() ? 1 : 0;
    // The cells are copied because the machine goes on running after a mark. A row is 80 cells of
    // two bytes, so 25 rows take 4000 bytes.
    s.cells.assign(m.videoMemory(), m.videoMemory() + static_cast<std::size_t>(s.rows) * 160);
    return s;
}

}  // namespace

// One line a batch: the mark, the polls after which it may go in early,
// the printer's status from then on as "P" and two hex digits where the
// batch sets one, the keys as scan code << 8 | character (Ctrl+Break is
// FF00).
std::string keyScript(const Scenario& s) {
    std::string out;
    char word[8];
    for (const host::Batch& b : s.batches) {
        // Every batch is marked D, so the feeder dumps once per batch, as runEmulated captures
        // once per batch. A batch with afterPolls 0, printer status 90h and the one key 011Bh
        // becomes "D 0 P90 011B".
        out += "D " + std::to_string(b.afterPolls);
        if (b.printerStatus >= 0) {
            // The mask keeps the status to two hex digits, the width the script format allows and
            // the buffer has room for.
            std::snprintf(word, sizeof word, " P%02X", static_cast<unsigned>(b.printerStatus & 0xFF));
            out += word;
        }
        for (const host::Key& k : b.keys) {
            std::snprintf(word, sizeof word, " %02X%02X", k.scan, k.character);
            out += word;
        }
        out += "\r\n";
    }
    return out;
}

// Runs a program with the environment plus `extra`; false after the
// timeout (the program is killed) or when it cannot start.
bool runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra, const std::string& log,
                std::string& problem) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp, args;
    // Pointers are taken only once env has its last entry, since a growing vector moves its
    // strings and would leave them dangling. env and argCopy must outlive the posix_spawn call.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order added: standard output is opened on the log first, then
    // standard error is made a copy of it, so both share one file position and do not overwrite
    // each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    // posix_spawn does not search PATH, so argv[0] must be a usable path, and argv must not be
    // empty.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        problem = "cannot start " + argv[0];
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(dosboxTimeoutSeconds);
    for (;;) {
        int status = 0;
        // True means only that the program ended: its exit status is dropped, so callers judge
        // success by the files it left.
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The blocking wait after the kill reaps the child, so no zombie stays and nothing
            // more is written by it when the caller goes on.
            waitpid(pid, &status, 0);
            problem = argv[0] + " did not finish within " + std::to_string(dosboxTimeoutSeconds) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// DUMPS.BIN: a 16-byte header per screen (see tests/dos/feeder/feeder.cpp),
// then rows x 160 bytes.
bool readDumps(const std::string& bytes, std::vector<Screen>& screens) {
    // Each record is 16 + rows x 160 bytes, 4016 for 25 rows and 8016 for 50. Empty input gives
    // true and no screens; on false, the screens read before the bad record stay in the vector.
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The length test comes first so that the header reads below, up to byte 15, stay inside
        // the string.
        if (bytes.size() - at < 16 || bytes.compare(at, 4, "DUMP") != 0) return false;
        auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
        Screen s;
        s.mode = b(4);
        s.rows = b(5);
        s.cursorColumn = b(6);
        s.cursorRow = b(7);
        s.cursorStart = b(8);
        s.cursorEnd = b(9);
        s.blink = b(10) == 0xFF ? -1 : b(10);
        // Low byte first: 34h, 12h, 01h give 011234h, or 70196 bytes. Bytes 11 and 12, the adapter
        // and the kind of dump, are not kept.
        s.printerBytes = b(13) | b(14) << 8 | static_cast<std::size_t>(b(15)) << 16;
        std::size_t size = static_cast<std::size_t>(s.rows) * 160;
        if (bytes.size() - at - 16 < size) return false;
        s.cells.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 16),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 16 + size));
        screens.push_back(std::move(s));
        at += 16 + size;
    }
    return true;
}

namespace {

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

std::string cellText(const std::vector<std::uint8_t>& cells, std::size_t i) {
    // i is a byte offset to the character, with its attribute one byte later. The pair 41h, 07h
    // gives "'A' 41/07"; characters outside printable ASCII show as '?' and are told by their hex
    // value.
    if (i + 1 >= cells.size()) return "none";
    return "'" + std::string(1, cells[i] >= 32 && cells[i] < 127 ? static_cast<char>(cells[i]) : '?') + "' " +
           hex2(cells[i]) + "/" + hex2(cells[i + 1]);
}

void compareScreens(std::size_t n, const Screen& e, const Screen& d, const std::string& side, std::vector<std::string>& out) {
    std::string at = "screen " + std::to_string(n) + ": ";
    auto field = [&](const char* what, int ev, int dv) {
        if (ev != dv) out.push_back(at + what + " " + std::to_string(ev) + " emulated, " + std::to_string(dv) + " " + side);
    };
    field("mode", e.mode, d.mode);
    field("rows", e.rows, d.rows);
    field("cursor column", e.cursorColumn, d.cursorColumn);
    field("cursor row", e.cursorRow, d.cursorRow);
    field("cursor start line", e.cursorStart, d.cursorStart);
    field("cursor end line", e.cursorEnd, d.cursorEnd);
    // An adapter whose blink state cannot be read back gives -1, which is no difference.
    if (d.blink >= 0) field("blink", e.blink, d.blink);
    field("printer bytes", static_cast<int>(e.printerBytes), static_cast<int>(d.printerBytes));
    int shown = 0, differing = 0;
    // When the row counts differ, only the rows both screens have are compared; the rows field has
    // already reported the rest.
    std::size_t cells = std::min(e.cells.size(), d.cells.size());
    for (std::size_t i = 0; i + 1 < cells; i += 2) {
        if (e.cells[i] == d.cells[i] && e.cells[i + 1] == d.cells[i + 1]) continue;
        ++differing;
        if (shown++ < 4) {
            // Rows and columns are given from 1: byte offset 166 is row 2, column 4.
            out.push_back(at + "row " + std::to_string(i / 160 + 1) + " column " + std::to_string(i % 160 / 2 + 1) +
                          ": " + cellText(e.cells, i) + " emulated, " + cellText(d.cells, i) + " " + side);
        }
    }
    if (differing > shown) out.push_back(at + std::to_string(differing) + " cells differ in all");
}

}  // namespace

Outcome runEmulated(const Scenario& s) {
    auto start = std::chrono::steady_clock::now();
    Outcome o;
    host::ScriptConfig c;
    c.adapter = s.adapter;
    c.rows = s.rows;
    c.commandLine = s.commandLine;
    // An empty manuscript selects the built-in one, the same test runDos uses to choose the plain
    // reader.
    c.useBuiltInManuscript = s.manuscript.empty();
    c.manuscript = s.manuscript;
    // The feeder dumps the screen as each batch goes in; the script host
    // calls onWait at the same moments, and once more when none is left.
    std::size_t batches = s.batches.size();
    c.onWait = [&o, batches](host::ScriptHost& h) {
        // The bound drops the extra call made when no batch is left, since the last screen is
        // taken after the run.
        if (o.screens.size() < batches) o.screens.push_back(capture(h));
    };
    host::ScriptHost h(c);
    h.run(s.batches);
    // Three batches all let in give four screens; a program that ends early gives fewer.
    o.screens.push_back(capture(h));
    o.ended = h.ended();
    o.exitCode = h.halted() ? h.exitCode() : -1;
    o.printer.assign(h.printer().begin(), h.printer().end());
    for (const auto& [name, bytes] : h.files()) o.files[upper(name)] = bytes;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return o;
}

std::vector<std::string> promptLeft(const Outcome& o, const std::string& side) {
    std::vector<std::string> out;
    // When the keys ran out the program was still waiting and had left no prompt, so there is
    // nothing to judge.
    if (o.ended || o.screens.empty()) return out;
    const Screen& last = o.screens.back();
    int start = last.mode == 7 ? 12 : 6;
    if (last.cursorStart != start || last.cursorEnd != start + 1)
        out.push_back(side + ": the cursor left as lines " + std::to_string(last.cursorStart) + ".." +
                      std::to_string(last.cursorEnd) + ", not " + std::to_string(start) + ".." +
                      std::to_string(start + 1));
    if (last.blink == 0) out.push_back(side + ": blinking left off");
    return out;
}

std::vector<std::string> compare(const Outcome& e, const Outcome& d, const std::string& side) {
    std::vector<std::string> out;
    if (!d.problem.empty()) out.push_back(side + " run: " + d.problem);
    if (e.screens.size() != d.screens.size())
        out.push_back(std::to_string(e.screens.size()) + " screens emulated, " + std::to_string(d.screens.size()) +
                      " " + side);
    // Screens are paired by position; a surplus on either side shows only in the count above.
    for (std::size_t i = 0; i < std::min(e.screens.size(), d.screens.size()); ++i)
        compareScreens(i, e.screens[i], d.screens[i], side, out);
    // The exit code counts only when the program ended itself, so two runs whose keys ran out
    // agree whatever their codes.
    auto end = [](const Outcome& o) { return o.ended ? std::string("keys ran out") : "exit " + std::to_string(o.exitCode); };
    if (end(e) != end(d)) out.push_back(end(e) + " emulated, " + end(d) + " " + side);
    if (e.printer != d.printer)
        out.push_back("printer: " + std::to_string(e.printer.size()) + " bytes emulated, " +
                      std::to_string(d.printer.size()) + " " + side + ", not the same");
    for (const auto& [name, bytes] : e.files) {
        auto it = d.files.find(name);
        if (it == d.files.end()) out.push_back("file " + name + ": written only emulated");
        else if (it->second != bytes) out.push_back("file " + name + ": contents differ");
    }
    // The first pass has covered the files both runs wrote, so this one looks only for names the
    // emulated run lacks.
    for (const auto& [name, bytes] : d.files)
        if (!e.files.count(name)) out.push_back("file " + name + ": written only on " + side);
    return out;
}

}  // namespace dostest
