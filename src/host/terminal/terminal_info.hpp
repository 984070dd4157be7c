// A terminal's description, read from its compiled terminfo entry.
//
// The entry is found where the terminfo database keeps it ($TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS, then the system's folders), in the format
// of term(5): the standard booleans, numbers and strings at fixed places,
// then the extended capabilities by name. Where the database has no entry
// of that name, the descriptions built into the program (copied from the
// database when it was built) stand in, so that the common terminals work
// on a machine without one. Codes with parameters are expanded by the
// terminfo parameter language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::terminfo {

struct Entry {
    std::string names;  // the names line: "xterm-256color|xterm with 256 colors"
    struct Capability {
        std::string name;
        enum class Kind : std::uint8_t { flag, number, string } kind;
        int number;          // flag: 1; number: its value
        std::string string;  // string: its code
    };
    std::vector<Capability> capabilities;  // those present
};

// Reads a compiled entry; false when the bytes are not one.
bool parse(std::string_view bytes, Entry& entry);

// A capability of the entry: absent flags are false, absent numbers -1,
// absent strings empty.
bool flag(const Entry& entry, std::string_view name);
int number(const Entry& entry, std::string_view name);
std::string string(const Entry& entry, std::string_view name);

// The folders searched for entries, in order, from the values of TERMINFO,
// HOME and TERMINFO_DIRS (nullptr: unset).
std::vector<std::string> searchFolders(const char* terminfo, const char* home, const char* terminfoDirs);

// The entry of the terminal type `name` from the first of the folders that
// has one, else from the built-in descriptions. False for an unknown type,
// and for a name that is no plain file name.
bool load(std::string_view name, const std::vector<std::string>& folders, Entry& entry);

// The same with the folders of this process's environment.
bool load(std::string_view name, Entry& entry);

// A built-in description: the compiled entry as the database had it.
struct BuiltIn {
    const char* name;
    const std::uint8_t* bytes;
    std::size_t size;
};
// The built-in descriptions, ended by one with no name.
extern const BuiltIn builtIns[];

// Expands a code with parameters (%p1 .. %p9) of the terminfo parameter
// language; parameters not given are 0.
std::string expand(std::string_view code, const std::vector<int>& parameters);
// The same into bytes[0..room), cut there; gives the length.
std::size_t expandInto(std::string_view code, const int* parameters, std::size_t count, char* bytes,
                       std::size_t room);

// Writes n in decimal at out, which has room for 10 digits; gives the
// number of digits written.
std::size_t writeDecimal(char* out, unsigned n);

}  // namespace host::terminfo
