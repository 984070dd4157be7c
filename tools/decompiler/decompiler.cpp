#include "tools/decompiler/decompiler.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "pc/cp437.hpp"
#include "tools/compiler/format.hpp"

namespace tools {
namespace {

using namespace format;

constexpr std::size_t nameWords = 3;    // a name is made of at most this many words
constexpr std::size_t nameLength = 20;  // and at most this many characters
constexpr const char* namelessLine = "line-";  // a line without words: "line-" and its number
constexpr const char* msgOpenEnd = "the manuscript does not end with a line end; compiled, this line gets one";

std::uint8_t byteAt(std::string_view text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

// ---------------------------------------------------------------------------
// The manuscript's structure, as the reader's index sees it.

struct Marker {
    std::size_t digits = 0;   // the digits right after the byte 15, all hidden
    std::uint32_t line = 0;   // the line the reader reads from them
    bool names = false;       // the line is a body line
    bool plain = false;       // the digits are the number as the compiler writes it
};

struct Layout {
    bool header = false;
    std::size_t bodyStart = 0;
    std::uint32_t lastLine = 0;
};

Layout layoutOf(std::string_view text) {
    Layout l;
    l.bodyStart = bodyStartOf(text);
    l.header = l.bodyStart > 0;
    l.lastLine = bodyLineCount(text, l.bodyStart);
    return l;
}

Marker markerAt(std::string_view text, std::size_t i, std::uint32_t lastLine) {
    MarkerDigits d = markerDigits(text, i);
    Marker m{d.count, d.number};
    m.names = d.count >= 1 && d.count <= countedMarkerDigits && d.number >= 1 && d.number <= lastLine;
    m.plain = d.count >= 1 && text.substr(i + 1, d.count) == std::to_string(d.number);
    return m;
}

// ---------------------------------------------------------------------------
// Names from the first words of a line.

// The letter or digit a byte shows, lower case, or 0 for a byte between
// words; accented letters count as their base letter.
char wordChar(std::uint8_t b) {
    char c = b < 0x80 ? static_cast<char>(b) : pc::cp437ToAscii(b);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
    return 0;
}

// The words a line shows, from `from` to its line end; markers and style
// codes show nothing and part no words.
std::vector<std::string> wordsOf(std::string_view text, std::size_t from) {
    std::vector<std::string> words(1);
    for (std::size_t i = from; i < text.size() && byteAt(text, i) != lineEnd; ++i) {
        std::uint8_t b = byteAt(text, i);
        if (b == pickMarker) {
            i += markerDigits(text, i).count;
        } else if (!isStyleCode(b)) {
            char c = wordChar(b);
            if (c) words.back() += c;
            else if (!words.back().empty()) words.emplace_back();
        }
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// A short name from a line's first words: the words before the first that
// starts with a letter (section numbers) are left out.
std::string nameOf(std::string_view text, std::size_t lineStart, std::uint32_t line) {
    std::vector<std::string> words = wordsOf(text, lineStart);
    auto first = std::find_if(words.begin(), words.end(), [](const std::string& w) { return isNameStart(w[0]); });
    if (first == words.end()) return namelessLine + std::to_string(line);
    std::string name = first->substr(0, nameLength);
    for (auto w = first + 1; w != words.end() && w - first < static_cast<std::ptrdiff_t>(nameWords); ++w) {
        if (name.size() + 1 + w->size() > nameLength) break;
        name += "-" + *w;
    }
    return name;
}

// The name of every line a marker names, each unique: a name already given
// gets "-2", "-3" and so on.
std::map<std::uint32_t, std::string> namesFor(std::string_view text, const Layout& l) {
    std::map<std::uint32_t, std::string> names;
    for (std::size_t i = l.bodyStart; i < text.size(); ++i) {
        if (byteAt(text, i) != pickMarker) continue;
        Marker m = markerAt(text, i, l.lastLine);
        if (m.names && m.plain) names[m.line];
        i += m.digits;
    }
    std::set<std::string> given;
    std::uint32_t line = 1;
    std::size_t start = l.bodyStart;
    for (auto& [target, name] : names) {
        for (; line < target; ++line) start = text.find(static_cast<char>(lineEnd), start) + 1;
        std::string base = nameOf(text, start, line);
        name = base;
        for (int n = 2; given.count(name); ++n) name = base + "-" + std::to_string(n);
        given.insert(name);
    }
    return names;
}

// ---------------------------------------------------------------------------
// Writing the source.

struct Writer {
    std::string out;
    SourcePos pos;                 // where the next character goes
    std::vector<SourcePos> where;  // the source place of each manuscript byte

    void character(char32_t c) {
        pc::appendUtf8(out, c);
        ++pos.column;
    }
    void word(std::string_view s) {
        for (char c : s) character(static_cast<unsigned char>(c));
    }
    void tag(char32_t sign, std::string_view s) {
        character(tagOpen);
        if (sign) character(sign);
        word(s);
        character(tagClose);
    }
    void hex(std::uint8_t b) {
        static constexpr char digits[] = "0123456789ABCDEF";
        character(tagOpen);
        character(hexSign);
        character(static_cast<unsigned char>(digits[b >> 4]));
        character(static_cast<unsigned char>(digits[b & 15]));
        character(tagClose);
    }
    void lineEnd() {
        out += '\n';
        pos = SourcePos{pos.line + 1, 1};
    }
    // The next `count` bytes are written from here.
    void from(std::size_t count) { where.insert(where.end(), count, pos); }
};

// The source word of a byte in one of the format's tables.
template <std::size_t N>
std::string_view wordFor(const SourceWord (&table)[N], std::uint8_t b) {
    for (const SourceWord& w : table) {
        if (w.byte == b) return w.word;
    }
    return {};
}

// A byte that is a character in the title and in the body alike.
void character(Writer& w, std::uint8_t b, bool first) {
    w.from(1);
    if (b == tabByte) w.character('\t');
    else if (b == tagOpen) w.character(tagOpen), w.character(tagOpen);
    else if (b == 0 || (first && b == headerSign)) w.hex(b);
    else w.character(pc::cp437ToUnicode(b));
}

void header(Writer& w, std::string_view text, const Layout& l) {
    w.from(1);
    w.character(headerSign);
    w.word(wordFor(headerWords, byteAt(text, 0)));
    // Without a line end the header line is the whole text.
    bool closed = byteAt(text, l.bodyStart - 1) == format::lineEnd;
    std::size_t titleEnd = closed ? l.bodyStart - 1 : l.bodyStart;
    if (titleEnd > 1) w.character(' ');
    for (std::size_t i = 1; i < titleEnd; ++i) character(w, byteAt(text, i), false);
    if (closed) w.from(1);
    w.lineEnd();
}

// A marker and its digits, from i; returns the index of its last digit.
std::size_t marker(Writer& w, std::string_view text, std::size_t i, const Layout& l,
                   const std::map<std::uint32_t, std::string>& names) {
    Marker m = markerAt(text, i, l.lastLine);
    if (m.plain) {
        // As the compiler writes it: its bytes come from the one tag.
        w.from(1 + m.digits);
        w.character(tagOpen);
        w.word(referenceSign);
        w.word(m.names ? names.at(m.line) : std::to_string(m.line));
        w.character(tagClose);
        return i + m.digits;
    }
    // Leading zeros, no digits or too many: the byte by itself, the digits
    // as characters, so that the bytes stay as they are.
    w.from(1);
    w.hex(pickMarker);
    for (std::size_t k = 1; k <= m.digits; ++k) character(w, byteAt(text, i + k), false);
    return i + m.digits;
}

void body(Writer& w, std::string_view text, const Layout& l, const std::map<std::uint32_t, std::string>& names) {
    std::uint32_t line = 1;
    bool lineStart = true;
    for (std::size_t i = l.bodyStart; i < text.size(); ++i) {
        if (lineStart) {
            if (auto n = names.find(line); n != names.end()) w.tag(labelSign, n->second);
            lineStart = false;
        }
        std::uint8_t b = byteAt(text, i);
        if (b == format::lineEnd) {
            w.from(1);
            w.lineEnd();
            ++line;
            lineStart = true;
        } else if (b == pickMarker) {
            i = marker(w, text, i, l, names);
        } else if (isStyleCode(b)) {
            w.from(1);
            w.tag(0, wordFor(styleTags, b));
        } else {
            character(w, b, i == 0);
        }
    }
}

std::string placeLine(std::string_view fileName, SourcePos at, const std::string& what) {
    return std::string(fileName) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + what;
}

}  // namespace

DecompileResult decompileManuscript(std::string_view text, std::string_view fileName) {
    Layout l = layoutOf(text);
    std::map<std::uint32_t, std::string> names = namesFor(text, l);
    Writer w;
    if (l.header) header(w, text, l);
    body(w, text, l, names);

    std::vector<RuleBreak> breaks = ruleBreaks(text, w.where);
    // The compiler ends every line with a line end, the last one too.
    if (l.bodyStart < text.size() && byteAt(text, text.size() - 1) != format::lineEnd) {
        breaks.push_back(RuleBreak{w.pos, msgOpenEnd});
        w.lineEnd();
    }
    DecompileResult r;
    r.source = std::move(w.out);
    for (const RuleBreak& b : breaks) r.places.push_back(placeLine(fileName, b.at, b.what));
    r.namesMade = names.size();
    return r;
}

}  // namespace tools
