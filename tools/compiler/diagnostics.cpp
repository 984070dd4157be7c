/*
 * Keeps a sorted, capped list of messages with a count of all, formats it as lines, and maps
 * places in a made source back to the author's file.
 */
#include "tools/compiler/diagnostics.hpp"

#include <algorithm>
#include <cstdio>

namespace tools {

void Diagnostics::add(SourcePos at, std::string what) {
    ++total;
    // On a full list, a message at the last kept place is dropped too, since it came later.
    if (kept.size() == maxListed && !(at < kept.back().at)) return;
    auto place = std::upper_bound(kept.begin(), kept.end(), at, [](SourcePos p, const Diagnostic& d) { return p < d.at; });
    kept.insert(place, Diagnostic{at, std::move(what)});
    if (kept.size() > maxListed) kept.pop_back();
}

void Diagnostics::addAll(const Diagnostics& other) {
    for (const Diagnostic& d : other.kept) add(d.at, d.what);
    // add() counted the kept ones; this counts those `other` had dropped: 70 told and 50 kept adds
    // 20.
    total += other.total - other.kept.size();
}

std::vector<std::string> listedLines(const Diagnostics& d, std::string_view fileName, std::string_view kind) {
    std::vector<std::string> lines;
    for (const Diagnostic& m : d.kept) {
        lines.push_back(std::string(fileName) + ":" + std::to_string(m.at.line) + ":" + std::to_string(m.at.column) +
                        ": " + std::string(kind) + m.what);
    }
    if (d.total > d.kept.size()) {
        // One format string: the words stay whole in the program, as a
        // spelling checker of packages reads them.
        char more[48];
        std::snprintf(more, sizeof more, "and %zu more", d.total - d.kept.size());
        lines.push_back(more);
    }
    return lines;
}

SourcePos originOf(SourcePos made, const std::vector<LineOrigin>& origins) {
    if (origins.empty()) return made;
    // Lines count from 1; one past the end takes the last origin.
    const LineOrigin& o = origins[std::min<std::size_t>(made.line, origins.size()) - 1];
    if (!o.columns || made.column <= o.added) return o.at;
    // With `at` in column 5 and 2 added, made column 4 gives 6.
    return SourcePos{o.at.line, o.at.column + (made.column - o.added - 1)};
}

}  // namespace tools
