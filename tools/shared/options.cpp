#include "tools/shared/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#ifndef FOLIO_VERSION
#define FOLIO_VERSION "unknown"
#endif

namespace tools {
namespace {

// getopt_long's code for an option: its letter, or past every letter for
// one with a long name only.
constexpr int longOnly = 256;

// Letters changed, added, dropped or swapped with their neighbour.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

const OptionSpec* byCode(int code, std::span<const OptionSpec> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (code >= longOnly ? code - longOnly == static_cast<int>(i) : table[i].letter == code) return &table[i];
    }
    return nullptr;
}

// The option as the command line wrote it: long or short.
std::string written(const OptionSpec& o, std::string_view element) {
    if (element.rfind("--", 0) == 0 || !o.letter) return std::string("--") + o.name;
    return std::string("-") + o.letter;
}

std::string withValue(const OptionSpec& o, std::string_view element) {
    std::string w = written(o, element);
    return w + " needs a value: " + w + " " + o.value;
}

// A word that is no option: the nearest one, or the list.
std::string unknown(std::string_view shown, std::string_view word, std::span<const OptionSpec> table,
                    std::string_view program) {
    std::string line = "unknown option " + std::string(shown);
    if (const OptionSpec* near = nearestOption(word, table)) return line + "; did you mean --" + near->name + "?";
    return line + "; " + std::string(program) + " --help lists the options";
}

// --NAME[=VALUE] that getopt_long refused: a start that fits several, a
// value given to a flag, or a name that is not there.
std::string refusedLong(std::string_view element, int code, std::span<const OptionSpec> table, std::string_view program) {
    std::string_view name = element.substr(2, element.find('=') - 2);
    if (const OptionSpec* o = code ? byCode(code, table) : nullptr)
        return "--" + std::string(o->name) + " takes no value; write --" + o->name + " alone";
    std::vector<std::string> fits;
    for (const OptionSpec& o : table)
        if (std::string_view(o.name).rfind(name, 0) == 0) fits.push_back(std::string("--") + o.name);
    if (fits.size() < 2) return unknown("--" + std::string(name), name, table, program);
    std::string list;
    for (std::size_t i = 0; i < fits.size(); ++i) list += (i == 0 ? "" : i + 1 == fits.size() ? " or " : ", ") + fits[i];
    return "--" + std::string(name) + " could be " + list + "; write more of it";
}

// -L that is no letter of the table; in a word of one dash that is nearly a
// long name (-extrct), the long name is suggested.
std::string refusedShort(char letter, std::string_view element, std::span<const OptionSpec> table, std::string_view program) {
    std::string_view word = element.size() >= 3 ? element.substr(1) : std::string_view();
    if (!word.empty() && nearestOption(word, table)) return unknown(element, word, table, program);
    return unknown(std::string("-") + letter, std::string(1, letter), table, program);
}

// -NAME, a long option written with one dash, would otherwise be read as
// its letters (-source as -s -o urce): it is refused, with the long one.
std::string oneDashWord(std::string_view element, std::span<const OptionSpec> table) {
    if (element.size() < 3 || element[0] != '-' || element[1] == '-') return {};
    for (const OptionSpec& o : table)
        if (element.substr(1) == o.name) return "unknown option " + std::string(element) + "; did you mean --" + o.name + "?";
    return {};
}

}  // namespace

const OptionSpec* nearestOption(std::string_view word, std::span<const OptionSpec> table) {
    const OptionSpec* best = nullptr;
    std::size_t bestDistance = 0;
    for (const OptionSpec& o : table) {
        std::size_t d = editDistance(word, o.name);
        if (!best || d < bestDistance) best = &o, bestDistance = d;
    }
    std::size_t near = std::max<std::size_t>(1, std::strlen(best ? best->name : "") / 3);
    return best && bestDistance <= near ? best : nullptr;
}

std::string versionText(std::string_view program) {
    return std::string(program) + " " FOLIO_VERSION "\nCopyright (c) 2026 the Folio authors\nSPDX-License-Identifier: MIT\n";
}

CommandLine readCommandLine(int argc, char** argv, std::span<const OptionSpec> table, std::string_view program) {
    // "-" first: operands come back in their place, as code 1, whatever
    // POSIXLY_CORRECT says; ":" next: a missing value is told apart.
    std::string shorts = "-:";
    std::vector<option> longs;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionSpec& o = table[i];
        int code = o.letter ? o.letter : longOnly + static_cast<int>(i);
        if (o.letter) shorts += std::string(1, o.letter) + (o.value ? ":" : "");
        longs.push_back(option{o.name, o.value ? required_argument : no_argument, nullptr, code});
    }
    longs.push_back(option{nullptr, 0, nullptr, 0});

    CommandLine line;
    opterr = 0;
    optind = 1;
    int previous = 0;
    for (;;) {
        int at = optind;
        int code = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (code == -1) break;
        std::string_view element = at < argc ? argv[at] : "";
        bool starts = at != previous;  // not inside a bundle of letters
        previous = at;
        if (starts && code != 1 && !(line.error = oneDashWord(element, table)).empty()) return line;
        if (code == 1) {
            line.operands.emplace_back(optarg);
            continue;
        }
        const OptionSpec* o = code == ':' || code == '?' ? byCode(optopt, table) : byCode(code, table);
        if (code == ':' || (o && o->value && optarg && !*optarg)) {
            line.error = withValue(*o, element);
            return line;
        }
        if (code == '?') {
            line.error = element.rfind("--", 0) == 0 ? refusedLong(element, optopt, table, program)
                                                     : refusedShort(static_cast<char>(optopt), element, table, program);
            return line;
        }
        line.options.push_back(GivenOption{o->id, o->value ? optarg : ""});
    }
    for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
    return line;
}

}  // namespace tools
