// The manuscript format as the tools see it: the reader's bytes and limits
// (viewer/manuscript.hpp), the words of the source (tags and header lines),
// and the rules a finished manuscript keeps. The compiler writes by these
// tables and the decompiler reads by them, so that the two cannot drift
// apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/manuscript.hpp"

namespace tools::format {

// ---------------------------------------------------------------------------
// The bytes and the limits: the reader's own (viewer/manuscript.hpp).

using viewer::countedMarkerDigits;
using viewer::isHeaderKind;
using viewer::isStyleCode;
using viewer::lineEnd;
using viewer::maxBodyLineEnds;
using viewer::maxLineColumns;
using viewer::maxTextLength;
using viewer::maxTitleColumns;
using viewer::pickMarker;
using viewer::tabByte;
using viewer::tabWidth;

// The block's signature as the binder looks for it.
inline constexpr std::string_view blockSignature(viewer::manuscriptSignature, viewer::signatureLength);

// A word of the source and the byte it stands for.
struct SourceWord {
    std::string_view word;
    std::uint8_t byte;
};

// The style tags, {u} .. {/i}, and their codes: the whole set of style codes.
inline constexpr SourceWord styleTags[] = {
    {"u", viewer::underlineOn}, {"/u", viewer::underlineOff}, {"b", viewer::emphasisOn},
    {"/b", viewer::emphasisOff}, {"i", viewer::italicOn},     {"/i", viewer::italicOff},
};

// The header lines, %print .. %title, and the kind byte each becomes.
inline constexpr SourceWord headerWords[] = {
    {"print", viewer::headerPrint}, {"file", viewer::headerFile}, {"title", viewer::headerTitle}};

// Every byte of a table is of its kind, and none is left out.
template <std::size_t N>
constexpr bool covers(const SourceWord (&table)[N], bool (*ofKind)(std::uint8_t)) {
    int bytes = 0;
    for (int b = 0; b < 256; ++b) bytes += ofKind(static_cast<std::uint8_t>(b)) ? 1 : 0;
    for (const SourceWord& w : table) {
        if (!ofKind(w.byte)) return false;
    }
    return bytes == static_cast<int>(N);
}
static_assert(covers(styleTags, isStyleCode), "a tag for each style code");
static_assert(covers(headerWords, isHeaderKind), "a header word for each kind");

constexpr bool isDigit(std::uint32_t c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------
// The source's own signs.

inline constexpr char32_t tagOpen = '{';
inline constexpr char32_t tagClose = '}';
inline constexpr char32_t headerSign = '%';     // opens a header line as the first character
inline constexpr char32_t hexSign = 'x';        // {xHH}
inline constexpr char32_t labelSign = '#';      // {#name}
inline constexpr std::string_view referenceSign = "->";  // {->name}, {->42}

// A name starts with a letter and holds letters, digits, "-", "_" and ".".
constexpr bool isNameStart(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isNameChar(char32_t c) {
    return isNameStart(c) || isDigit(c) || c == '-' || c == '_' || c == '.';
}

// ---------------------------------------------------------------------------
// Reading manuscript bytes as the reader's index does.

// Where the body starts: 0 without a header line, else after the header
// line's line end (the end of the text when it has none).
std::size_t bodyStartOf(std::string_view text);

// The number of body lines: a last line without a line end counts too.
std::uint32_t bodyLineCount(std::string_view text, std::size_t bodyStart);

// The digits right after the marker at `marker`: all of them are hidden,
// and the first five make the number of the line it names.
struct MarkerDigits {
    std::size_t count = 0;
    std::uint32_t number = 0;
};
MarkerDigits markerDigits(std::string_view text, std::size_t marker);

// ---------------------------------------------------------------------------
// The rules of a finished manuscript.

// A place in a source: 1-based line and column, columns in characters.
struct SourcePos {
    std::uint32_t line = 1, column = 1;
};

struct RuleBreak {
    SourcePos at;
    std::string what;  // without the place
};

// Every place where the manuscript bytes break a rule of the format, in the
// order of their places; `where` gives the source place of each byte. An
// empty text and a header line without a line end stop the search (nothing
// after them is read as the reader would); a text too long is told with its
// length, and the rest of it is still checked.
std::vector<RuleBreak> ruleBreaks(std::string_view text, const std::vector<SourcePos>& where);

}  // namespace tools::format
