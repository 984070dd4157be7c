// The terminal host's signal machinery (see terminal_signals.hpp): handlers
// that only set a flag and write a byte into a pipe; crash handlers that put
// the terminal back with a prepared byte string, then let the crash go on;
// and a timer that does the same when the reader has not come back soon
// after a signal that ends it.
#include "host/terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/terminal/printer.hpp"

namespace host::signals {

volatile std::sig_atomic_t pendingResize = 0;
volatile std::sig_atomic_t pendingStop = 0;
volatile std::sig_atomic_t pendingContinue = 0;
volatile std::sig_atomic_t pendingInterrupt = 0;
volatile std::sig_atomic_t pendingEnd = 0;

namespace {

int wakePipe[2] = {-1, -1};

// What a crash handler writes to put the terminal back: prepared while the
// terminal is taken over, since a handler may call only write and tcsetattr.
int crashTty = -1;
char crashRestore[256];
std::size_t crashRestoreLength = 0;
struct termios shellModes;
volatile std::sig_atomic_t terminalTaken = 0;

void wake() {
    if (wakePipe[1] < 0) return;
    char b = 1;
    ssize_t ignored = write(wakePipe[1], &b, 1);
    (void)ignored;
}

// Puts the terminal back from the prepared bytes: all a handler may do.
void restoreFromHandler() {
    if (terminalTaken && crashTty >= 0) {
        ssize_t ignored = write(crashTty, crashRestore, crashRestoreLength);
        (void)ignored;
        tcsetattr(crashTty, TCSAFLUSH, &shellModes);
    }
}

// Ends the program by the signal's own default, as if it had not been caught.
[[noreturn]] void dieBy(int sig) {
    std::signal(sig, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// A signal that ends the program is noted, and the host ends it at the
// reader's next call, with the terminal put back in the ordinary way. The
// reader may not come back, though: a loop that never calls the PC (a
// damaged manuscript can make one). So the signal also starts a timer,
// and when it runs out first, its handler puts the terminal back from the
// prepared bytes and ends the program itself, as after a crash.
constexpr long endGraceMs = 200;
timer_t endTimer;
bool endTimerMade = false;
volatile std::sig_atomic_t endTimerRunning = 0;

void startEndTimer() {
    if (endTimerRunning) return;
    endTimerRunning = 1;
    if (!endTimerMade) {
        alarm(1);
        return;
    }
    itimerspec t{};
    t.it_value.tv_nsec = endGraceMs * 1000000;
    timer_settime(endTimer, 0, &t, nullptr);
}

void onSignal(int sig) {
    int saved = errno;
    if (sig == SIGALRM && endTimerRunning) {
        restoreFromHandler();
        dieBy(pendingEnd ? static_cast<int>(pendingEnd) : SIGINT);
    }
    switch (sig) {
        case SIGWINCH: pendingResize = 1; break;
        case SIGTSTP: pendingStop = 1; break;
        case SIGCONT: pendingContinue = 1; break;
        case SIGINT:
            pendingInterrupt = 1;
            startEndTimer();
            break;
        default:
            pendingEnd = sig;
            startEndTimer();
            break;
    }
    wake();
    errno = saved;
}

void onCrash(int sig) {
    restoreFromHandler();
    std::signal(sig, SIG_DFL);
    raise(sig);
}

void setHandler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

int wakeFd() { return wakePipe[0]; }

void drainWake() {
    char drain[64];
    while (read(wakePipe[0], drain, sizeof drain) > 0) {
    }
}

void stopEndTimer() {
    if (endTimerMade) {
        itimerspec off{};
        timer_settime(endTimer, 0, &off, nullptr);
    } else {
        alarm(0);
    }
    endTimerRunning = 0;
}

void installHandlers(int tty) {
    if (wakePipe[0] < 0 && pipe(wakePipe) == 0) {
        for (int fd : wakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (!endTimerMade) {
        sigevent ev{};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = SIGALRM;
        endTimerMade = timer_create(CLOCK_MONOTONIC, &ev, &endTimer) == 0;
    }
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT}) setHandler(sig, onSignal);
    // Every signal that would end the program puts the terminal back first:
    // those sent to it end it at the next look at the PC, those of a fault
    // at once, from the prepared bytes.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                    SIGSTKFLT, SIGXCPU})
        setHandler(sig, onSignal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) setHandler(sig, onSignal);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) setHandler(sig, onCrash);
    // A broken pipe (the printer's command, a standard stream) and a file
    // grown past its limit fail the write that met them, which says so.
    ignoreBrokenPipes();
    std::signal(SIGXFSZ, SIG_IGN);
    crashTty = tty;
}

void armCrashRestore(const std::string& codes) {
    terminalTaken = 0;
    crashRestoreLength = std::min(codes.size(), sizeof crashRestore);
    std::memcpy(crashRestore, codes.data(), crashRestoreLength);
    terminalTaken = 1;
}

void disarmCrashRestore() { terminalTaken = 0; }

void keepShellModes(int tty) { tcgetattr(tty, &shellModes); }

void restoreShellModes(int tty) { tcsetattr(tty, TCSADRAIN, &shellModes); }

void setRawModes(int tty) {
    struct termios t = shellModes;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSADRAIN, &t);
}

void stopForShell() {
    std::signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    // Continued.
    setHandler(SIGTSTP, onSignal);
}

}  // namespace host::signals
