#include "host/terminal/printer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace host {
namespace {

// Without a way to be told of a command's end, how often to look.
constexpr int endCheckMs = 50;

// The directory a new file would be made in.
std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The command's own output would land on the reader's screen: it goes
// nowhere unless the command sends it somewhere itself.
std::string quietCommand(const std::string& command) { return "exec >/dev/null 2>&1\n" + command; }

// A descriptor that becomes readable when the process ends (a pidfd), or
// -1 where the kernel has none.
int watchEnd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// 1: the command ended with exit code 0; 0: it failed; -1: it still runs.
int commandResult(pid_t pid) {
    int status = 0;
    pid_t r;
    do r = waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return -1;
    return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

bool waitFor(PrinterWait* wait, int fd, short events, int timeoutMs) {
    if (wait) return wait->wait(fd, events, timeoutMs);
    pollfd p{fd, events, 0};
    poll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, timeoutMs);
    return true;
}

// The command on the read end of a pipe, its signals as the shell's own.
bool startCommand(Printer& p) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, ends[0], 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::string script = quietCommand(p.target);
    char sh[] = "sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, script.data(), nullptr};
    pid_t pid = 0;
    int failed = posix_spawn(&pid, "/bin/sh", &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    close(ends[0]);
    if (failed != 0) {
        close(ends[1]);
        return false;
    }
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    p.job = ends[1];
    p.command = pid;
    p.commandEnd = watchEnd(pid);
    return true;
}

// Looks at the commands left to finish; one that has failed is remembered.
void reapLeft(Printer& p) {
    for (pid_t& pid : p.left) {
        if (pid == 0) continue;
        int result = commandResult(pid);
        if (result < 0) continue;
        if (result == 0) p.leftFailed = true;
        pid = 0;
    }
}

void leaveCommand(Printer& p, pid_t pid) {
    reapLeft(p);
    pid_t* slot = &p.left[0];
    for (pid_t& s : p.left) {
        if (s == 0) slot = &s;
    }
    *slot = pid;  // with every place taken, the oldest is no longer watched
}

}  // namespace

void ignoreBrokenPipes() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}

Printer makePrinter(const char* setting) {
    Printer p;
    if (!setting || !*setting) return p;
    p.attached = true;
    p.pipe = setting[0] == '|';
    p.target = p.pipe ? std::string(setting + 1) : std::string(setting);
    return p;
}

std::uint8_t printerStatus(Printer& p) {
    if (!p.attached) return printerAbsent;
    reapLeft(p);
    if (p.leftFailed) {
        p.leftFailed = false;
        return printerFailing;
    }
    if (p.pipe || p.job >= 0) return printerReady;
    struct stat st {};
    bool writable = stat(p.target.c_str(), &st) == 0
                        ? !S_ISDIR(st.st_mode) && access(p.target.c_str(), W_OK) == 0
                        : access(directoryOf(p.target).c_str(), W_OK) == 0;
    return writable ? printerReady : printerFailing;
}

bool printerOpen(Printer& p) {
    if (!p.attached) return false;
    if (p.job >= 0) printerClose(p);
    p.failed = false;
    p.givenUp = false;
    if (p.pipe) {
        ignoreBrokenPipes();
        return startCommand(p);
    }
    // Never waiting: a FIFO that nobody reads fails at once (ENXIO).
    p.job = open(p.target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    return p.job >= 0;
}

bool printerWrite(Printer& p, const std::uint8_t* bytes, std::size_t count, PrinterWait* wait) {
    if (p.job < 0) return false;
    while (count > 0 && !p.failed && !p.givenUp) {
        ssize_t n = write(p.job, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(wait, p.job, POLLOUT, -1)) p.givenUp = true;
        } else if (n >= 0 || errno != EINTR) {
            p.failed = true;
        }
    }
    return !p.failed;
}

bool printerClose(Printer& p, PrinterWait* wait) {
    if (p.job < 0) return false;
    bool wrote = close(p.job) == 0 && !p.failed;
    p.job = -1;
    if (!p.pipe) return wrote || (p.givenUp && !p.failed);
    pid_t pid = p.command;
    int end = p.commandEnd;
    p.command = 0;
    p.commandEnd = -1;
    int result = -1;
    while (!p.givenUp && (result = commandResult(pid)) < 0) {
        if (!waitFor(wait, end, POLLIN, end < 0 ? endCheckMs : -1)) p.givenUp = true;
    }
    if (end >= 0) close(end);
    if (result < 0) {
        leaveCommand(p, pid);
        return !p.failed;
    }
    return wrote && result == 1;
}

}  // namespace host
