// The shape every message of the manuscript tools has, checked by the fuzz
// targets: one line "FILE:LINE:COLUMN: what", LINE and COLUMN numbers.
#pragma once

#include <string>
#include <string_view>

namespace fuzzing {

inline bool isOneErrorLine(const std::string& e, std::string_view fileName) {
    if (e.find('\n') != std::string::npos || e.find('\r') != std::string::npos) return false;
    if (e.compare(0, fileName.size() + 1, std::string(fileName) + ":") != 0) return false;
    std::size_t i = fileName.size() + 1;
    for (int field = 0; field < 2; ++field) {
        std::size_t digits = 0;
        while (i < e.size() && e[i] >= '0' && e[i] <= '9') ++i, ++digits;
        if (digits == 0 || i >= e.size() || e[i] != ':') return false;
        ++i;
    }
    return i + 1 < e.size();
}

}  // namespace fuzzing
