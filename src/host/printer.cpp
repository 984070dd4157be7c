#include "host/printer.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace host {
namespace {

// The directory a new file would be made in.
std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A command that has stopped reading makes a write fail with EPIPE instead
// of ending the program. An empty handler rather than SIG_IGN: a caught
// signal goes back to its default in the command, an ignored one would not.
void ignoreBrokenPipes() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}

// The command's own output would land on the reader's screen: it goes
// nowhere unless the command sends it somewhere itself.
std::string quietCommand(const std::string& command) { return "exec >/dev/null 2>&1\n" + command; }

}  // namespace

Printer makePrinter(const char* setting) {
    Printer p;
    if (!setting || !*setting) return p;
    p.attached = true;
    p.pipe = setting[0] == '|';
    p.target = p.pipe ? std::string(setting + 1) : std::string(setting);
    return p;
}

std::uint8_t printerStatus(const Printer& p) {
    if (!p.attached) return printerAbsent;
    if (p.pipe || p.job) return printerReady;
    struct stat st {};
    bool writable = stat(p.target.c_str(), &st) == 0
                        ? !S_ISDIR(st.st_mode) && access(p.target.c_str(), W_OK) == 0
                        : access(directoryOf(p.target).c_str(), W_OK) == 0;
    return writable ? printerReady : printerFailing;
}

bool printerOpen(Printer& p) {
    if (!p.attached) return false;
    if (p.job) printerClose(p);
    p.failed = false;
    if (p.pipe) {
        ignoreBrokenPipes();
        std::fflush(nullptr);  // nothing buffered of ours may reach the command twice
        p.job = popen(quietCommand(p.target).c_str(), "w");
    } else {
        p.job = std::fopen(p.target.c_str(), "ab");
    }
    return p.job != nullptr;
}

bool printerWrite(Printer& p, const std::uint8_t* bytes, std::size_t count) {
    if (!p.job) return false;
    if (count == 0) return true;
    // A printer takes each byte as it comes; a command learns of them now.
    if (std::fwrite(bytes, 1, count, p.job) != count || std::fflush(p.job) != 0) p.failed = true;
    return !p.failed;
}

bool printerClose(Printer& p) {
    if (!p.job) return false;
    std::FILE* f = p.job;
    p.job = nullptr;
    bool wrote = !p.failed && std::fflush(f) == 0;
    if (!p.pipe) return std::fclose(f) == 0 && wrote;
    int status = pclose(f);
    return wrote && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace host
