// folio-firstpage: a reader that shows its first page as text. It runs the
// reader on the script host with no keys, reading the manuscript from its
// own block as the program people run does, and writes the 25 rows of the
// screen, one per line, as code page 437 bytes. The binder's tests bind it
// and run it to see that a bound program shows its own manuscript.
#include <cstdio>
#include <string>
#include <vector>

#include "host/script/script.hpp"

int main() {
    host::ScriptConfig config;
    config.useBuiltInManuscript = true;
    config.keepSnapshots = false;
    host::ScriptHost host(config);
    host.run(std::vector<std::vector<host::Key>>{});
    for (int row = 1; row <= config.rows; ++row) {
        std::string text = host.row(row) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}
