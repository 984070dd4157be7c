// The few facts folio-bind reads from an ELF executable: where in the file a
// section of a given name lies. The file is outside input, so every offset,
// count and size is checked against the file before it is used; a file that
// does not hold together is an error, never a read past its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

// True when the bytes start with the ELF magic number.
bool isElf(std::string_view file);

struct ElfSection {
    bool found = false;
    std::uint64_t offset = 0;  // in the file
    std::uint64_t size = 0;
    std::string error;         // when not found: what is wrong, without the file name
};

// The one section called `name` whose bytes are stored in the file (not a
// section of zero-filled memory). Refuses a file whose headers are cut short
// or point outside it, a section that is missing, empty of file bytes or
// given twice.
ElfSection findElfSection(std::string_view file, std::string_view name);

}  // namespace tools
