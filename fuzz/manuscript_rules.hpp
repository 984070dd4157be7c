// The rules of the manuscript format, checked from the rules themselves
// and not through the compiler's own code: what breaks them in a
// manuscript, or nothing. The fuzz targets that make manuscripts hold what
// they make against it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "viewer/manuscript.hpp"

namespace fuzzing {

using viewer::isDigitByte;
using viewer::isStyleCode;
using viewer::lineEnd;
using viewer::tabByte;
using viewer::tabWidth;

// What breaks the format's rules in a manuscript, or empty.
inline std::string violation(std::string_view t) {
    if (t.empty() || t.size() > viewer::maxTextLength) return "length outside 1..19999";
    std::size_t body = 0;
    unsigned char kind = static_cast<unsigned char>(t[0]);
    if (viewer::isHeaderKind(kind)) {
        std::size_t end = t.find(static_cast<char>(lineEnd));
        if (end == std::string_view::npos) return "a header line without a line end";
        // Counted leniently: style codes, markers and their digits as nothing.
        unsigned columns = 0;
        bool digitsHidden = false;
        for (std::size_t i = 1; i < end; ++i) {
            auto b = static_cast<unsigned char>(t[i]);
            digitsHidden = b == viewer::pickMarker || (digitsHidden && isDigitByte(b));
            if (!digitsHidden && !isStyleCode(b)) columns += b == tabByte ? tabWidth : 1;
        }
        if (columns > viewer::maxTitleColumns) return "a title wider than 79 columns";
        body = end + 1;
    }
    std::vector<std::size_t> markers;  // positions of the digits after each marker
    std::size_t lineEnds = 0, lines = 0;
    unsigned columns = 0;
    bool lineOpen = false;
    for (std::size_t i = body; i < t.size(); ++i) {
        auto b = static_cast<unsigned char>(t[i]);
        lineOpen = true;
        if (b == lineEnd) {
            ++lineEnds;
            ++lines;
            columns = 0;
            lineOpen = false;
        } else if (b == viewer::pickMarker) {
            markers.push_back(i + 1);
            while (i + 1 < t.size() && isDigitByte(static_cast<unsigned char>(t[i + 1]))) ++i;
        } else if (!isStyleCode(b)) {
            columns += b == tabByte ? tabWidth : 1;
            if (columns > viewer::maxLineColumns) return "a body line wider than 80 columns";
        }
    }
    if (lineOpen) ++lines;
    if (lineEnds > viewer::maxBodyLineEnds) return "more than 6998 body line ends";
    for (std::size_t at : markers) {
        unsigned long n = 0;
        std::size_t k = 0;
        for (; k < viewer::countedMarkerDigits && at + k < t.size() && isDigitByte(static_cast<unsigned char>(t[at + k])); ++k)
            n = n * 10 + static_cast<unsigned long>(t[at + k] - '0');
        if (k == 0 || n < 1 || n > lines) return "a marker that names no body line";
    }
    return "";
}

}  // namespace fuzzing
