// folio-bind --run: a bound reader started straight from memory.
//
// The program is written into an anonymous file of the kernel's (memfd),
// which has no name in any folder, and started in place of this process.
// So there is nothing to remove afterwards, whichever way the reader ends:
// Esc, Ctrl+C, a crash or any signal, SIGKILL too; its memory goes with the
// process. The reader has this terminal, this environment, and its exit
// code is the one the shell sees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Starts `program` with `arguments` (the first is its name). Returns only
// when it could not be started, with the reason.
std::string runFromMemory(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace tools
