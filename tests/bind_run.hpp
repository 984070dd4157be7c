// Running the built folio-bind from a test: its exit code and what it wrote
// to standard output and standard error, each captured in a scratch file;
// and the first page a bound reader should show.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/script.hpp"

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
