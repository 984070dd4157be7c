// Running the built folio-bind from a test: its exit code and what it wrote
// to standard output and standard error, each captured in a scratch file,
// or with standard output on a terminal of the test's own; and the first
// page a bound reader should show.
#pragma once

#include <fcntl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/script/script.hpp"

namespace fixtures {

struct BindRun {
    int exitCode;
    std::string errors;
    std::string output;
};

inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The rows of the first page of a manuscript on the script host in this
// process, as folio-firstpage prints them when it carries the manuscript.
inline std::vector<std::string> firstPageOnScriptHost(const std::string& text) {
    host::ScriptConfig cfg;
    cfg.manuscript = text;
    host::ScriptHost h(cfg);
    h.run(std::vector<std::vector<host::Key>>{});
    std::vector<std::string> rows;
    for (int r = 1; r <= cfg.rows; ++r) rows.push_back(h.row(r));
    return rows;
}

// A built program run in the scratch folder (so that names may be relative)
// with these arguments and no shell between, its standard input from the
// file `input`.
inline BindRun runTool(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& input = "/dev/null") {
    const std::string out = dir.file("stdout"), err = dir.file("stderr");
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input.c_str(), O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    BindRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("stderr"), dir.read("stdout")};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

// A program run with its standard output on a terminal of the test's own
// (a pseudo-terminal): its exit code, its standard error, and every byte
// the terminal was sent.
struct TerminalRun {
    int exitCode = -1;
    std::string errors;
    std::string shown;
};

inline TerminalRun runOnTerminal(const ScratchDir& dir, const std::vector<std::string>& argv) {
    TerminalRun r;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return r;
    const std::string slave = ::ptsname(master), errors = dir.file("stderr");
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(slave.c_str(), O_WRONLY | O_NOCTTY);
        int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // The terminal is read while the program runs, so that it never waits
    // on a full terminal.
    int status = 0;
    for (bool done = false; !done;) {
        done = ::waitpid(pid, &status, WNOHANG) == pid;
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, done ? 0 : 10) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            r.shown.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(master);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.errors = dir.read("stderr");
    std::filesystem::remove(errors);
    return r;
}

#ifdef FOLIO_BIND
// `before` is shell text run first in the same shell (a umask, a ulimit).
inline BindRun runBind(const ScratchDir& dir, const std::string& arguments, const std::string& before = "") {
    std::string command = before + (before.empty() ? "" : "\n") + "exec " + shellQuote(FOLIO_BIND) + " " + arguments +
                          " >" + shellQuote(dir.file("stdout")) + " 2>" + shellQuote(dir.file("stderr")) + " </dev/null";
    int status = std::system(command.c_str());
    BindRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("stderr"), dir.read("stdout")};
    std::filesystem::remove(dir.file("stdout"));
    std::filesystem::remove(dir.file("stderr"));
    return r;
}
#endif

}  // namespace fixtures
