// Temporary files that go away on every way out of the program: an error's
// exit, a return from main, and every signal that ends a process by default
// and can be caught (a run killed with SIGTERM, Ctrl+C, a closed terminal, a
// broken pipe, a timer). A write past the file size limit (ulimit -f) fails
// as an error instead of ending the program, so it is reported and cleaned
// up like any other.
#pragma once

#include <string>

namespace tools {

// Makes a new temporary file named `beside` + ".XXXXXX" (mode 0600) and puts
// it in the list of files to remove. Returns its descriptor, or -1 with
// errno set; `path` gets its name.
int createTemporary(const std::string& beside, std::string& path);

// The file has been renamed into place: it is no longer ours to remove.
void keepTemporary(const std::string& path);

// Removes the file now and forgets it.
void removeTemporary(const std::string& path);

}  // namespace tools
