#include "tools/shared/tempfile.hpp"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tools {
namespace {

// A signal handler may only unlink fixed buffers: the names are kept in a
// small table that needs no allocation to read.
constexpr std::size_t slotCount = 4;
constexpr std::size_t maxPath = 4096;
struct Slot {
    char path[maxPath];
    volatile std::sig_atomic_t used;
};
Slot slots[slotCount];

constexpr int endingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                 SIGXCPU, SIGVTALRM, SIGPROF};

void removeAll() {
    for (Slot& s : slots) {
        if (s.used) {
            unlink(s.path);
            s.used = 0;
        }
    }
}

void onEndingSignal(int sig) {
    removeAll();
    std::signal(sig, SIG_DFL);
    raise(sig);
}

// Once, at the first temporary file. A signal the caller was started with
// ignored (nohup) stays ignored.
void installCleanup() {
    static bool done = false;
    if (done) return;
    done = true;
    std::atexit(removeAll);
    for (int sig : endingSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = onEndingSignal;
        sigfillset(&sa.sa_mask);  // no second handler while the first removes the files
        sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);  // a write past ulimit -f then fails with EFBIG
}

Slot* slotOf(const std::string& path) {
    for (Slot& s : slots) {
        if (s.used && path == s.path) return &s;
    }
    return nullptr;
}

}  // namespace

int createTemporary(const std::string& beside, std::string& path) {
    installCleanup();
    Slot* free = nullptr;
    for (Slot& s : slots) {
        if (!s.used) free = &s;
    }
    path = beside + ".XXXXXX";
    if (!free || path.size() >= maxPath) {
        errno = !free ? EMFILE : ENAMETOOLONG;
        return -1;
    }
    std::memcpy(free->path, path.c_str(), path.size() + 1);
    // Signals held while the file is made and listed: none may find it made
    // but not listed.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int fd = mkstemp(free->path);
    if (fd >= 0) {
        path = free->path;
        free->used = 1;
    }
    int saved = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    return fd;
}

void keepTemporary(const std::string& path) {
    if (Slot* s = slotOf(path)) s->used = 0;
}

void removeTemporary(const std::string& path) {
    if (Slot* s = slotOf(path)) {
        unlink(s->path);
        s->used = 0;
    }
}

}  // namespace tools
