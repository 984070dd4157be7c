// The terminal host: the emulated PC shown in a real terminal.
//
// Layers, lowest first:
//   signals   what runs in a signal handler (terminal_signals.cpp): a flag
//             and a byte into a pipe, so that a wait in poll() wakes; the
//             terminal put back from prepared bytes after a crash, and by a
//             timer when the reader has not come back soon after a signal
//             that ends it; the terminal's raw and shell modes
//   screen    the controlling terminal in raw mode, its codes from terminfo,
//             taken over lazily at the reader's first wait, so that what the
//             reader writes before (a rejected colour number) reaches
//             standard output as text
//   present   the PC's record of changed cells handed to the terminal's
//             screen writer (terminal_present.cpp), which sends only what
//             changed and a BIOS scroll of the view as a terminal scroll
//   input     bytes from the terminal decoded into BIOS key codes
//             (terminal_keys.cpp), a lone Esc decided after a short wait;
//             keys beyond the PC's 15 wait in the host's own queue
//   waiting   every wait of the reader blocks in one place, blockForInput,
//             without a timeout where nothing is due (see "Waiting" below)
//   host      the pc::Host calls
#include "host/terminal/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/disk.hpp"
#include "host/terminal/printer.hpp"
#include "host/terminal/terminal_codes.hpp"
#include "host/terminal/terminal_present.hpp"
#include "host/terminal/terminal_screen.hpp"
#include "host/terminal/terminal_signals.hpp"
#include "pc/cp437.hpp"
#include "pc/keyboard.hpp"

namespace host {
namespace {

constexpr const char* noTerminalText = "folio: needs a terminal to run in";
constexpr const char* tryTerminalText = "; try TERM=xterm-256color";
constexpr const char* tooSmallStartText = "folio: needs a terminal of at least 80 x %d; this one is %d x %d\n";
constexpr const char* tooSmallNoticeText = "Folio needs a terminal of at least 80 x %d (columns x rows): please make this one larger.";

// The one line for a terminal type Folio cannot use, with its name (quoted,
// every byte a terminal would act on shown as \xHH, and cut short when
// long) and what to try.
std::string terminalFault(TermLoad load, const char* term) {
    if (!term || !*term) return std::string("folio: TERM is not set") + tryTerminalText;
    std::string name;
    constexpr std::size_t shown = 64;
    std::size_t length = std::strlen(term);
    for (std::size_t i = 0; i < length && i < shown; ++i) {
        auto c = static_cast<unsigned char>(term[i]);
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        name += c < 0x20 || c >= 0x7F ? std::string(hex) : std::string(1, static_cast<char>(c));
    }
    if (length > shown) name += "...";
    const char* fault = load == TermLoad::unknown ? "is not known here" : "cannot move the cursor to a given place";
    return "folio: TERM '" + name + "' " + fault + tryTerminalText;
}

// A lone Esc: how long to wait for the rest of a sequence that starts with it.
constexpr int escapeWaitMs = 25;
// During long work the screen is brought up to date at most this often.
constexpr std::uint32_t presentIntervalMs = 200;
// Key polls in a row without any other work of the reader before it counts
// as waiting for a key (the help box), and from then on each poll blocks
// until input (see "Waiting" below). Polls come as fast as the processor
// makes them, so 2000 with nothing else between them pass in a moment,
// and any work starts the count again. With a file or the printer open the
// bar is 100000, above the byte count of any job (a print job polls once
// per byte for Esc), so that no job is taken for a wait and held to the
// pace of the terminal's input.
constexpr std::uint32_t idlePollLimit = 2000;
constexpr std::uint32_t busyPollLimit = 100000;
// Esc as the BIOS gives it: character 27 and its scan code.
constexpr std::uint8_t escKey = 27, escScan = pc::scanEsc;
// The PC's keyboard buffer holds 15 keys (pc/keyboard_bios.hpp). What the
// terminal sends at once can be far more (a paste, a turn of the wheel):
// the host keeps it in a queue of its own and hands it on as the buffer
// empties; only beyond hostQueueSize keys waiting is a paste cut.
// Input bytes read but not yet a whole key: far more than the longest key.
constexpr std::size_t pendingSize = 512;
constexpr std::size_t hostQueueSize = 4096;

// The keys the terminal sent that the PC's buffer has had no room for yet,
// in the order they came: a ring of fixed size.
class KeyQueue {
public:
    void push(std::uint8_t character, std::uint8_t scan) {
        if (count_ == hostQueueSize) return;
        keys_[(head_ + count_++) % hostQueueSize] = pc::word(scan, character);
    }
    // Fills the PC's buffer from the front of the queue.
    void refill(pc::Machine& machine) {
        while (count_ > 0 && !machine.keyBufferFull()) {
            std::uint16_t k = keys_[head_];
            head_ = (head_ + 1) % hostQueueSize;
            --count_;
            machine.pushKey(pc::lo(k), pc::hi(k));
        }
    }
    void clear() { head_ = count_ = 0; }

private:
    std::uint16_t keys_[hostQueueSize] = {};
    std::size_t head_ = 0, count_ = 0;
};

// Switches the terminal's wheel into Up and Down keys while the alternate
// screen is shown, without taking the mouse away from the user's selection.
constexpr const char* wheelAsArrowsOn = "\033[?1007h";
constexpr const char* wheelAsArrowsOff = "\033[?1007l";

std::uint32_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec / 1000000));
}

struct Size {
    int columns = 0, rows = 0;
};

bool terminalSize(int fd, Size& size) {
    winsize ws{};
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    size = {ws.ws_col, ws.ws_row};
    return true;
}

// ---------------------------------------------------------------------------
// The host.

class TerminalHost final : public pc::Host, private PrinterWait {
public:
    TerminalHost(const TerminalSettings& settings, int tty)
        : tty_(tty), printer_(makePrinter(settings.printerSet ? settings.printer.c_str() : nullptr)),
          noColour_(settings.noColour) {}

    void waitForInput(pc::Machine& machine, int timeoutMs) override;
    std::uint32_t nowMs() override { return monotonicMs(); }
    void sleepMs(pc::Machine& machine, std::uint32_t ms) override;
    void keyPoll(pc::Machine& machine, std::uint32_t emptyPolls) override;
    void bell() override;
    void standardOutputByte(std::uint8_t byte) override;
    std::uint8_t printerStatus() override { return host::printerStatus(printer_); }
    bool printerOpen() override { return host::printerOpen(printer_); }
    bool printerWrite(const std::uint8_t* bytes, std::size_t count) override;
    bool printerClose() override;
    pc::Disk& disk() override { return disk_; }
    [[noreturn]] void halt(pc::Machine& machine, int exitCode) override;

    // Puts the terminal back as the shell had it; safe to call twice.
    void restore();

private:
    void takeOver();
    void present(pc::Machine& machine);
    void blockForInput(pc::Machine& machine, int timeoutMs, bool keyEnds);
    bool onlyWaitsForKey(pc::Machine& machine, std::uint32_t emptyPolls);
    void enterScreen();
    void leaveScreen();
    void armCrashRestore();
    void flush();
    bool checkSize(pc::Machine& machine);
    void pollInput(pc::Machine& machine, int timeoutMs, pollfd* extra = nullptr);
    bool wait(int fd, short events, int timeoutMs) override;
    void decodePending(pc::Machine& machine, bool final);
    void handleSignals(pc::Machine& machine);
    void suspend();
    void resume();
    [[noreturn]] void endBySignal(int sig);
    [[noreturn]] void hangUp();
    void writeEarlyOutput();

    int tty_;                         // the controlling terminal, read and written
    FolderDisk disk_;                 // the files, in the current directory
    Printer printer_;
    bool taken_ = false;              // the screen belongs to us
    TermCodes codes_;
    std::optional<TermScreen> screen_;
    bool utf8_ = false;
    int colours_ = 0;                 // 16, 8 or 0 (none)
    bool noColour_ = false;           // NO_COLOR: no colour codes, whatever the terminal takes
    char32_t glyphs_[256] = {};
    Size terminal_;                   // the terminal's size as last measured
    int layoutRows_ = 0;              // the screen rows the writer was laid out for
    bool tooSmall_ = false;           // the notice is up instead of the screen
    bool redraw_ = false;             // clear and send every cell at the next present
    bool looksSet_ = false;           // the writer knows how video memory's bytes show
    bool looksBlink_ = false;         // ... with the blink switch as it was then
    std::uint32_t lastPresent_ = 0;   // the screen last shown, or the last wait's end
    std::uint32_t lastInputCheck_ = 0;
    std::uint64_t lastActivity_ = 0;
    std::uint32_t quietPolls_ = 0;    // key polls with no other work in between
    std::uint64_t printerWrites_ = 0;
    bool breakSeen_ = false;
    KeyQueue typedAhead_;             // keys the PC's buffer has had no room for yet
    bool printerWaiting_ = false;     // in a wait for the printer: Esc gives the job up
    bool escapeSeen_ = false;         // ... and it came
    bool everTaken_ = false;
    std::string earlyOutput_;         // standard output before the screen was taken
    std::uint8_t pending_[pendingSize];  // input bytes not yet a whole key
    std::size_t pendingCount_ = 0;
    std::uint32_t pendingSince_ = 0;
};

void TerminalHost::takeOver() {
    if (taken_) return;
    std::fflush(stdout);
    if (tty_ < 0) {
        std::fprintf(stderr, "%s\n", noTerminalText);
        std::exit(1);
    }
    if (!screen_) {
        if (TermLoad load = loadTermCodes(nullptr, codes_); load != TermLoad::ok) {
            std::fprintf(stderr, "%s\n", terminalFault(load, std::getenv("TERM")).c_str());
            std::exit(1);
        }
        if (noColour_) codes_.colours = 0;
        colours_ = codes_.colours;
        utf8_ = utf8Locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
        for (int b = 0; b < 256; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            char32_t g = glyphOf(byte);
            bool shows = utf8_ && wcwidth(static_cast<wchar_t>(g)) == 1;
            glyphs_[b] = shows ? g : static_cast<char32_t>(pc::cp437ToAscii(byte));
        }
        screen_.emplace(codes_, utf8_);
    }
    signals::keepShellModes(tty_);
    signals::installHandlers(tty_);
    taken_ = true;
    everTaken_ = true;
    earlyOutput_.clear();
    enterScreen();
}

// The terminal in raw mode showing the alternate screen; everything is sent
// again at the next present.
void TerminalHost::enterScreen() {
    signals::setRawModes(tty_);
    screen_->enter();
    screen_->output() += wheelAsArrowsOn;
    flush();
    armCrashRestore();
    redraw_ = true;
    signals::pendingResize = 1;
}

void TerminalHost::armCrashRestore() {
    signals::armCrashRestore(std::string(wheelAsArrowsOff) + screen_->leaveCodes());
}

// The shell's screen and modes back; the crash handler has nothing to do.
void TerminalHost::leaveScreen() {
    signals::disarmCrashRestore();
    screen_->output() += wheelAsArrowsOff;
    screen_->output() += screen_->leaveCodes();
    flush();
    signals::restoreShellModes(tty_);
}

void TerminalHost::restore() {
    if (!taken_) return;
    taken_ = false;
    leaveScreen();
}

void TerminalHost::flush() {
    std::string& out = screen_->output();
    std::size_t sent = 0;
    while (sent < out.size()) {
        ssize_t n = write(tty_, out.data() + sent, out.size() - sent);
        if (n > 0) sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;  // the terminal has gone; input notices
    }
    out.clear();
}

// --- present ---------------------------------------------------------------

// True while the terminal is large enough for the screen; otherwise shows
// the notice (once) in place of the screen.
bool TerminalHost::checkSize(pc::Machine& machine) {
    if (signals::pendingResize) {
        signals::pendingResize = 0;
        if (!terminalSize(tty_, terminal_)) terminal_ = {pc::screenColumns, machine.rows()};
        redraw_ = true;
    }
    bool small = terminal_.columns < pc::screenColumns || terminal_.rows < machine.rows();
    if (small) {
        if (!tooSmall_ || redraw_) {
            tooSmall_ = true;
            redraw_ = false;
            char text[160];
            std::snprintf(text, sizeof text, tooSmallNoticeText, machine.rows());
            screen_->notice(text);
            flush();
        }
        return false;
    }
    if (tooSmall_) {
        tooSmall_ = false;
        redraw_ = true;
    }
    return true;
}

void TerminalHost::present(pc::Machine& machine) {
    if (!taken_) return;
    lastPresent_ = monotonicMs();
    if (!checkSize(machine)) return;
    bool blink = machine.blinkEnabled();
    bool whole = false;
    if (!looksSet_ || blink != looksBlink_) {
        setVideoLooks(*screen_, glyphs_, machine.adapter(), blink, colours_);
        looksSet_ = true;
        looksBlink_ = blink;
        whole = true;
    }
    if (redraw_ || layoutRows_ != machine.rows()) {
        redraw_ = false;
        layoutRows_ = machine.rows();
        screen_->resize(machine.rows(), pc::screenColumns, terminal_.rows, terminal_.columns);
        armCrashRestore();
        // Blank cells are light grey on black, the PC's own blank.
        screen_->clear(lookOf(0x07, machine.adapter(), blink, colours_));
        whole = true;
    }
    presentChanges(machine, *screen_, whole);
    flush();
}

// --- input -----------------------------------------------------------------

void TerminalHost::decodePending(pc::Machine& machine, bool final) {
    std::size_t used = 0;
    while (used < pendingCount_) {
        TermKey k;
        std::size_t n = decodeKey(pending_ + used, pendingCount_ - used, final, utf8_, k);
        if (n == 0) break;
        used += n;
        switch (k.kind) {
            case TermKey::Kind::key:
                if (printerWaiting_ && k.character == escKey) escapeSeen_ = true;
                else typedAhead_.push(k.character, k.scan);
                break;
            case TermKey::Kind::ctrlBreak:
                machine.requestBreak();
                breakSeen_ = true;
                break;
            case TermKey::Kind::suspend: suspend(); break;
            case TermKey::Kind::none: break;
        }
    }
    typedAhead_.refill(machine);
    std::memmove(pending_, pending_ + used, pendingCount_ - used);
    pendingCount_ -= used;
    if (pendingCount_ == 0) pendingSince_ = 0;
    else if (pendingSince_ == 0) pendingSince_ = monotonicMs() | 1;
}

// One wait of at most timeoutMs (negative: until something happens) for
// input, a signal, or the events of `extra` (its revents are set); whatever
// came is dealt with.
void TerminalHost::pollInput(pc::Machine& machine, int timeoutMs, pollfd* extra) {
    int timeout = timeoutMs;
    if (pendingCount_ > 0) {
        int left = escapeWaitMs - static_cast<int>(monotonicMs() - pendingSince_);
        left = std::max(left, 0);
        if (timeout < 0 || timeout > left) timeout = left;
    }
    pollfd fds[3] = {{tty_, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}, {-1, 0, 0}};
    if (extra) fds[2] = *extra;
    int r = poll(fds, extra ? 3 : 2, timeout);
    if (extra) extra->revents = r > 0 ? fds[2].revents : 0;
    if (r > 0 && (fds[1].revents & POLLIN)) signals::drainWake();
    handleSignals(machine);
    if (r > 0 && fds[0].revents) {
        if (fds[0].revents & POLLIN) {
            // A buffer full of what is not yet a key is taken as it stands.
            if (pendingCount_ == pendingSize) decodePending(machine, true);
            ssize_t n = read(tty_, pending_ + pendingCount_, pendingSize - pendingCount_);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) hangUp();
            if (n > 0) pendingCount_ += static_cast<std::size_t>(n);
        } else {
            hangUp();  // POLLHUP, POLLERR: the terminal has gone
        }
    }
    bool overdue = pendingCount_ > 0 && pendingSince_ != 0 &&
                   static_cast<int>(monotonicMs() - pendingSince_) >= escapeWaitMs;
    if (pendingCount_ > 0) decodePending(machine, false);
    if (overdue && pendingCount_ > 0) decodePending(machine, true);
}

void TerminalHost::handleSignals(pc::Machine& machine) {
    if (signals::pendingEnd) endBySignal(signals::pendingEnd);
    if (signals::pendingInterrupt) {
        signals::pendingInterrupt = 0;
        machine.requestBreak();
        breakSeen_ = true;
        signals::stopEndTimer();  // the reader is here: it ends at its next look at the keyboard
    }
    if (signals::pendingStop) {
        signals::pendingStop = 0;
        suspend();
    }
    if (signals::pendingContinue) {
        signals::pendingContinue = 0;
        resume();
    }
}

// Continued after any stop: Ctrl+Z (suspend has put everything back
// already), but also SIGSTOP, SIGTTIN or SIGTTOU, which stop the program
// where it stands, after which the shell may have put its own modes on the
// terminal and written over the screen. The raw modes and the screen are
// taken again and every cell is sent. Continued in the background, the
// first change of modes stops the program again until it is in front.
void TerminalHost::resume() {
    if (taken_) enterScreen();
}

// Ctrl+Z: the shell gets its terminal back until the program is continued.
void TerminalHost::suspend() {
    if (!taken_) return;
    leaveScreen();
    signals::stopForShell();
    signals::keepShellModes(tty_);
    enterScreen();
    signals::pendingContinue = 0;  // the continue that brought us here is dealt with
}

void TerminalHost::endBySignal(int sig) {
    restore();
    std::fflush(stdout);
    std::signal(sig, SIG_DFL);
    raise(sig);
    std::_Exit(128 + sig);
}

// The terminal was closed: nobody is left to show anything to.
void TerminalHost::hangUp() {
    restore();
    std::signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    std::_Exit(128 + SIGHUP);
}

// --- printer ---------------------------------------------------------------
//
// The printer keeps a job waiting when it cannot take more bytes (a FIFO or
// a command that reads slowly, a device that is busy) and when the job's
// command has not yet ended. The wait is one more thing to watch beside
// the terminal: keys go into the buffer meanwhile, signals are dealt with,
// Ctrl+C ends the program at the reader's next look at the keyboard, and
// Esc gives the job up. Given up while bytes were going out, the job's own
// Esc test ends it at once: the Esc is put in the buffer for it, and taken
// out again at the close should the job not read it.

bool TerminalHost::wait(int fd, short events, int timeoutMs) {
    pc::Machine& machine = pc::machine();
    present(machine);
    pollfd extra{fd, events, 0};
    printerWaiting_ = true;
    pollInput(machine, timeoutMs, fd >= 0 ? &extra : nullptr);
    printerWaiting_ = false;
    if (redraw_ || signals::pendingResize) present(machine);
    return !escapeSeen_ && !machine.breakRequested();
}

bool TerminalHost::printerWrite(const std::uint8_t* bytes, std::size_t count) {
    ++printerWrites_;
    escapeSeen_ = false;
    bool ok = host::printerWrite(printer_, bytes, count, this);
    if (escapeSeen_) pc::machine().pushKey(escKey, escScan);
    return ok;
}

bool TerminalHost::printerClose() {
    bool givenUp = printer_.givenUp;
    escapeSeen_ = false;
    bool ok = host::printerClose(printer_, this);
    if (givenUp) {
        pc::machine().clearKeys();
        typedAhead_.clear();
    }
    return ok;
}

// --- waiting -----------------------------------------------------------------
//
// The reader waits in three ways, and none of them costs the processor
// anything while nothing happens. It asks the BIOS for a key (int 16h,
// AH = 00h) or tells DOS it is idle (int 28h): waitForInput shows the screen
// and blocks until a key or Ctrl+Break comes. It lets time pass (a message
// shown for two seconds): sleepMs blocks for that time, keys going into the
// buffer meanwhile. Or it only asks whether a key is waiting (int 16h,
// AH = 01h), again and again: the help box does so until a key comes, and a
// print job between its bytes, to see Esc. keyPoll tells these loops apart
// by the work done between the polls, which the PC counts (video stores,
// port reads, BIOS scrolls, file writes: Counters::work) and the printer
// writes of this host. A loop that does nothing else
// for idlePollLimit polls in a row only waits for a key, and from then on
// each poll shows the screen and blocks, with no timeout, until input or a
// signal. While a file or the printer is open the bar is busyPollLimit, a
// count above the bytes of any job, so that a job whose bytes only fill
// the run time's buffer for a while keeps its full speed. Any key, and any
// work, starts the count again. All three block in blockForInput, the one
// place that waits: signals (a resize, Ctrl+Z, the end) wake it through the
// pipe that their handlers write.

// Shows the screen, then blocks in poll() until Ctrl+Break, a key when
// keyEnds, or until timeoutMs have passed (negative: no timeout); redraws
// on the way when a signal asks for it.
void TerminalHost::blockForInput(pc::Machine& machine, int timeoutMs, bool keyEnds) {
    present(machine);
    std::uint32_t start = monotonicMs();
    for (;;) {
        int timeout = -1;
        if (timeoutMs >= 0) timeout = std::max(0, timeoutMs - static_cast<int>(monotonicMs() - start));
        pollInput(machine, timeout);
        // Ctrl+C ends the program at once, not after a message.
        if (breakSeen_ || (keyEnds && machine.keyWaiting())) break;
        if (redraw_ || signals::pendingResize) present(machine);
        if (timeoutMs >= 0 && static_cast<int>(monotonicMs() - start) >= timeoutMs) break;
    }
    breakSeen_ = false;
    // The reader's work starts now; key polls show the screen only once it
    // has gone on for a while.
    lastPresent_ = monotonicMs();
}

// Whether the reader's key polls come from a loop that only waits for a
// key: none of the PC's work since the last poll, for long enough.
bool TerminalHost::onlyWaitsForKey(pc::Machine& machine, std::uint32_t emptyPolls) {
    std::uint64_t activity = machine.counters.work() + printerWrites_;
    if (activity != lastActivity_) {
        lastActivity_ = activity;
        quietPolls_ = 0;
    } else {
        ++quietPolls_;
    }
    std::uint32_t limit = machine.openFiles() > 0 ? busyPollLimit : idlePollLimit;
    return emptyPolls > limit && quietPolls_ > limit && !machine.keyWaiting();
}

// --- pc::Host ---------------------------------------------------------------

void TerminalHost::waitForInput(pc::Machine& machine, int timeoutMs) {
    takeOver();
    typedAhead_.refill(machine);
    if (machine.keyWaiting()) return;
    blockForInput(machine, timeoutMs, true);
    quietPolls_ = 0;
}

void TerminalHost::sleepMs(pc::Machine& machine, std::uint32_t ms) {
    takeOver();
    blockForInput(machine, static_cast<int>(ms), false);
}

// A key poll takes in what the terminal sent (once a millisecond at most)
// and shows the screen now and then during long work.
void TerminalHost::keyPoll(pc::Machine& machine, std::uint32_t emptyPolls) {
    takeOver();
    typedAhead_.refill(machine);
    std::uint32_t now = monotonicMs();
    if (now != lastInputCheck_ || pendingCount_ > 0) {
        lastInputCheck_ = now;
        pollInput(machine, 0);
    }
    if (now - lastPresent_ >= presentIntervalMs || redraw_) present(machine);
    if (onlyWaitsForKey(machine, emptyPolls)) blockForInput(machine, -1, true);
    breakSeen_ = false;
}

void TerminalHost::bell() {
    if (!taken_) return;
    screen_->ringBell();
    flush();
}

// Standard output before the screen is ours is kept: if the program ends
// before it takes the screen (a rejected colour number), it goes out as
// text with the line ends of this system; otherwise it is on the screen.
void TerminalHost::standardOutputByte(std::uint8_t byte) {
    if (!taken_ && !everTaken_) earlyOutput_.push_back(static_cast<char>(byte));
}

void TerminalHost::writeEarlyOutput() {
    for (std::size_t i = 0; i < earlyOutput_.size(); ++i) {
        char c = earlyOutput_[i];
        if (c == '\r' && i + 1 < earlyOutput_.size() && earlyOutput_[i + 1] == '\n') continue;
        std::putchar(c);
    }
    earlyOutput_.clear();
}

void TerminalHost::halt(pc::Machine& /*machine*/, int exitCode) {
    restore();
    writeEarlyOutput();
    std::fflush(stdout);
    std::exit(exitCode);
}

TerminalHost* running = nullptr;

void restoreAtExit() {
    if (running) running->restore();
}

// The controlling terminal; where there is no /dev (a reader alone in an
// empty root), a copy of the standard input, output or error that is a
// terminal open for reading and writing. -1: none.
int openTerminal() {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    for (int fd = 0; fd <= 2 && tty < 0; ++fd) {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR && isatty(fd)) tty = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    return tty;
}

}  // namespace

int runTerminal(int argc, char** argv, void (*entry)()) {
    if (const char* about = aboutText(argc, argv)) {
        std::fputs(about, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Only the character type matters: whether wcwidth knows the glyphs.
    std::setlocale(LC_CTYPE, "");
    SettingsResult settings = parseSettings(std::getenv("FOLIO_ADAPTER"), std::getenv("FOLIO_ROWS"),
                                            std::getenv("FOLIO_PRINTER"), std::getenv("NO_COLOR"));
    if (!settings.error.empty()) {
        std::fprintf(stderr, "%s\n", settings.error.c_str());
        return 1;
    }
    int tty = openTerminal();
    Size size{pc::screenColumns, pc::minRows};
    bool known = terminalSize(tty, size);
    int rows = screenRowsFor(settings.settings, size.rows);
    if (known && (size.columns < pc::screenColumns || size.rows < rows)) {
        std::fprintf(stderr, tooSmallStartText, rows, size.columns, size.rows);
        return 1;
    }

    pc::MachineConfig config;
    config.adapter = settings.settings.adapter;
    config.rows = rows;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) config.commandTail += ' ';
        config.commandTail += argv[i];
    }
    static TerminalHost host(settings.settings, tty);
    static pc::Machine machine(host, config);
    running = &host;
    std::atexit(restoreAtExit);
    pc::attach(&machine);
    entry();
    std::abort();  // the program ends itself, through the PC
}

}  // namespace host
