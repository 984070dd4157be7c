// The shape every message of the manuscript tools has, checked by the fuzz
// targets: one line "FILE:LINE:COLUMN: what", LINE and COLUMN numbers; and
// the shape of a list of them: in the order of their places, at most
// tools::maxListed and then "and N more".
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler/compiler.hpp"

namespace fuzzing {

// The line and column of a message, or {0, 0} when it has not the shape.
struct Place {
    std::uint64_t line = 0, column = 0;
};

inline Place placeOf(const std::string& e, std::string_view fileName) {
    if (e.find('\n') != std::string::npos || e.find('\r') != std::string::npos) return {};
    if (e.compare(0, fileName.size() + 1, std::string(fileName) + ":") != 0) return {};
    std::size_t i = fileName.size() + 1;
    std::uint64_t fields[2] = {0, 0};
    for (std::uint64_t& field : fields) {
        std::size_t digits = 0;
        while (i < e.size() && e[i] >= '0' && e[i] <= '9' && digits < 12) field = field * 10 + (e[i++] - '0'), ++digits;
        if (digits == 0 || i >= e.size() || e[i] != ':') return {};
        ++i;
    }
    if (i + 1 >= e.size()) return {};
    return Place{fields[0], fields[1]};
}

inline bool isOneErrorLine(const std::string& e, std::string_view fileName) { return placeOf(e, fileName).line != 0; }

// Calls `bad` with what is wrong with a list of errors, if anything is.
template <typename Report>
void checkErrorList(const std::vector<std::string>& errors, std::string_view fileName, Report bad) {
    if (errors.empty()) return bad("refused without an error");
    std::size_t listed = errors.size();
    if (errors.back().rfind("and ", 0) == 0) {
        if (errors.size() != tools::maxListed + 1) return bad("\"and N more\" after fewer than all the listed errors");
        --listed;
    }
    if (listed > tools::maxListed) return bad("more errors listed than the cap");
    Place last;
    for (std::size_t k = 0; k < listed; ++k) {
        Place p = placeOf(errors[k], fileName);
        if (p.line == 0) return bad("an error is not one line with file, line and column: [" + errors[k] + "]");
        if (p.line < last.line || (p.line == last.line && p.column < last.column))
            return bad("the errors are not in the order of their places: " + errors[k]);
        if (tools::printableText(errors[k]) != errors[k])
            return bad("an error hands the terminal a character it would act on: " + tools::printableText(errors[k]));
        last = p;
    }
}

}  // namespace fuzzing
