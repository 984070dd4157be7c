// Command lines for folio-bind and folio-print, read as GNU tools read
// theirs (getopt_long): --name=value and --name value, a long name cut to
// any unique start of it, -xVALUE and -x VALUE, short flags bundled (-sx),
// operands anywhere among the options, -- ending the options, and - left
// as an operand (standard input or output, as the tool decides).
//
// Each tool describes its options in one table of OptionSpec; it gets back
// the options in the order given, the operands, and at the first fault one
// line saying what is wrong and what to do, with the nearest option named
// when a name is not known.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct OptionSpec {
    int id;              // the tool's own name for the option
    const char* name;    // the long name, without the dashes
    char letter;         // the short name, or 0 for none
    const char* value;   // the value's name in messages ("FILE"), or nullptr for a flag
};

struct GivenOption {
    int id;
    std::string value;  // empty for a flag
};

struct CommandLine {
    std::vector<GivenOption> options;   // in the order given, up to a fault
    std::vector<std::string> operands;  // in the order given
    std::string error;                  // the first fault, without the program's name; empty when none
};

// Reads argv[1..argc-1] against the table. A value may not be empty: an
// empty value is taken as a missing one. `program` names the tool in the
// advice ("folio-bind --help lists the options").
CommandLine readCommandLine(int argc, char** argv, std::span<const OptionSpec> table, std::string_view program);

// The long name in the table nearest to `word` (a misspelling, a word
// given with one dash), or nullptr when none is near enough to suggest.
const OptionSpec* nearestOption(std::string_view word, std::span<const OptionSpec> table);

// What --version prints: the program, its version, and its licence by its
// SPDX identifier.
std::string versionText(std::string_view program);

}  // namespace tools
