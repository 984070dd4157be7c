/*
 * Cuts lines of manuscript source at blanks so that they fit a given number of screen columns. A
 * line is first split into pieces that know their source characters and their columns; wrapLine
 * then takes a gap and a word by turns and lets a Wrapper put them down or cut before them,
 * carrying the open styles over. wrapSource does this for body lines that are too wide and notes
 * where each line it writes came from.
 */
#include "tools/compiler/wrap.hpp"

#include <algorithm>
#include <iterator>

#include "pc/cp437.hpp"
#include "tools/compiler/format.hpp"

namespace tools {
namespace {

using namespace format;

constexpr char32_t noBreakSpace = 0x00A0;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// One piece of a source line: a character, a blank or a tag.
struct Piece {
    std::string_view text;
    std::uint32_t chars = 0;  // characters of the source
    int width = 0;            // columns on the screen
    bool blank = false;       // a place to cut
    int style = -1;           // the index in styleTags of a style tag
};

int styleIndex(std::string_view word) {
    for (std::size_t k = 0; k < std::size(styleTags); ++k) {
        if (styleTags[k].word == word) return static_cast<int>(k);
    }
    return -1;
}

// The tag that starts at `at` (a "{" not doubled): its pieces' end, or npos
// when no "}" closes it before the next "{".
std::size_t tagEnd(std::string_view line, std::size_t at) {
    for (std::size_t k = at + 1; k < line.size(); ++k) {
        if (line[k] == static_cast<char>(tagClose)) return k + 1;
        if (line[k] == static_cast<char>(tagOpen)) break;
    }
    return std::string_view::npos;
}

std::uint32_t charsIn(std::string_view text) {
    std::uint32_t n = 0;
    // UTF-8 continuation bytes (10xxxxxx) are left out, so "é", two bytes long, counts as one
    // character.
    for (char c : text) n += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

std::vector<Piece> piecesOf(std::string_view line) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < line.size();) {
        Piece p;
        std::size_t length = 1;
        char c = line[i];
        if (c == ' ') {
            p.blank = true;
            p.width = 1;
        } else if (c == '\t') {
            p.width = tabWidth;
        } else if (c == static_cast<char>(tagOpen) && i + 1 < line.size() && line[i + 1] == c) {
            // Tested before the tags: read singly, the first brace of "{{u}" would be a character
            // and the rest a style tag.
            length = 2;
            p.width = 1;
        } else if (std::size_t end = c == static_cast<char>(tagOpen) ? tagEnd(line, i) : std::string_view::npos;
                   end != std::string_view::npos) {
            length = end - i;
            std::string_view inside = line.substr(i + 1, length - 2);
            p.style = styleIndex(inside);
            p.width = !inside.empty() && inside[0] == static_cast<char>(hexSign) ? 1 : 0;
        } else {
            char32_t code = 0;
            // An unclosed "{" comes here too. The step is at least one byte, or a 0 from the
            // decoder would keep the loop at the same place.
            length = std::max<std::size_t>(pc::decodeUtf8(line, i, code), 1);
            p.width = 1;
        }
        p.text = line.substr(i, length);
        p.chars = charsIn(p.text);
        pieces.push_back(p);
        i += length;
    }
    return pieces;
}

// The styles open at a place, and the tags that close and open them again.
struct OpenStyles {
    bool open[3] = {false, false, false};  // underline, emphasis, italic

    void apply(int style) {
        // Relies on styleTags holding pairs, on before off: index 3, "/b", gives kind 1 and is
        // odd, so it clears emphasis. Pieces that are no style tag have -1 and change nothing.
        if (style >= 0) open[style / 2] = style % 2 == 0;
    }
    std::string tags(bool on) const {
        std::string out;
        for (int kind = 0; kind < 3; ++kind) {
            if (!open[kind]) continue;
            out += static_cast<char>(tagOpen);
            out += styleTags[kind * 2 + (on ? 0 : 1)].word;
            out += static_cast<char>(tagClose);
        }
        return out;
    }
};

// Splits source into its lines, LF or CR LF.
std::vector<std::string_view> linesOf(std::string_view source) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A line end at the very end opens no further line: "a\n" is one line, "a\n\n" two, and an
    // empty source none.
    while (start < source.size()) {
        std::size_t nl = source.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? source.size() : nl;
        std::size_t cut = end > start && source[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(source.substr(start, cut - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

int sourceWidth(std::string_view line) {
    int width = 0;
    for (const Piece& p : piecesOf(line)) width += p.width;
    return width;
}

std::string visibleSource(std::string_view line) {
    std::string out;
    for (const Piece& p : piecesOf(line)) {
        if (p.width > 0 || p.blank) out += p.text;
    }
    return out;
}

std::string withoutReferences(std::string_view line) {
    std::string out;
    for (const Piece& p : piecesOf(line)) {
        bool reference = p.text.size() > 2 && p.text[0] == static_cast<char>(tagOpen) &&
                         p.text.substr(1, referenceSign.size()) == referenceSign;
        if (!reference) out += p.text;
    }
    return out;
}

namespace {

// The lines being made by wrapLine.
struct Wrapper {
    const WrapLayout& layout;
    std::vector<WrappedLine> out;
    int column = 0;
    bool hasWord = false;  // the line holds a piece that takes columns
    std::uint32_t at = 0;  // characters of the given line put out so far
    OpenStyles styles;
    int indentWidth = sourceWidth(layout.indent);

    // Ends the current line and starts the next one. `at` must already count the blanks dropped
    // here, since it becomes `from`; the reopened tags add characters but no columns, so the
    // column is the indent's alone.
    void cut() {
        out.back().text += styles.tags(false);
        WrappedLine next;
        next.text = std::string(layout.indent) + styles.tags(true);
        next.from = at;
        next.added = charsIn(next.text);
        out.push_back(std::move(next));
        column = indentWidth;
        hasWord = false;
    }
    void put(const Piece& p) {
        out.back().text += p.text;
        styles.apply(p.style);
        column += p.width;
        hasWord = hasWord || p.width > 0;
        at += p.chars;
    }
    // A word too wide for any line, cut where the room ends.
    void putBroken(const std::vector<Piece>& pieces, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            // Without `hasWord` a piece wider than the room would leave a line with no word before
            // it. With width 10 and an indent of 2, a word of 25 characters begun at column 0
            // gives parts of 10, 8 and 7.
            if (hasWord && pieces[k].width > 0 && column + pieces[k].width > layout.width) cut();
            put(pieces[k]);
        }
    }
};

}  // namespace

std::vector<WrappedLine> wrapLine(std::string_view line, const WrapLayout& layout) {
    std::vector<Piece> pieces = piecesOf(line);
    Wrapper w{layout, std::vector<WrappedLine>(1)};
    w.out.back().text = std::string(layout.lead);
    w.out.back().added = charsIn(layout.lead);
    w.column = sourceWidth(layout.lead);
    std::size_t i = 0;
    // Blanks at the start of the line are no place to cut.
    for (; i < pieces.size() && pieces[i].blank; ++i) w.put(pieces[i]);
    while (i < pieces.size()) {
        std::size_t gapEnd = i;
        int gap = 0;
        for (; gapEnd < pieces.size() && pieces[gapEnd].blank; ++gapEnd) gap += pieces[gapEnd].width;
        std::size_t wordEnd = gapEnd;
        int word = 0;
        for (; wordEnd < pieces.size() && !pieces[wordEnd].blank; ++wordEnd) word += pieces[wordEnd].width;
        if (wordEnd == gapEnd) break;  // blanks at the end of the line: dropped only at a cut
        bool tooWide = layout.breakWords && word > layout.width - w.indentWidth;
        // A word to be broken needs just one free column to begin here; any other must fit whole.
        // With width 80, column 75 and a gap of 1, a word of 4 stays and one of 5 goes to the next
        // line. `hasWord` prevents a line of nothing but the lead, and a word made of tags without
        // width stays where it is.
        if (w.hasWord && word > 0 && w.column + gap + (tooWide ? 1 : word) > layout.width) {
            // The dropped blanks still count as characters of the given line, or `from` would
            // point at the gap and not at the word.
            for (std::size_t k = i; k < gapEnd; ++k) w.at += pieces[k].chars;
            w.cut();
        } else {
            for (std::size_t k = i; k < gapEnd; ++k) w.put(pieces[k]);
        }
        if (tooWide) w.putBroken(pieces, gapEnd, wordEnd);
        else
            for (std::size_t k = gapEnd; k < wordEnd; ++k) w.put(pieces[k]);
        i = wordEnd;
    }
    for (; i < pieces.size(); ++i) w.out.back().text += pieces[i].text;
    return std::move(w.out);
}

WrappedSource wrapSource(std::string_view source) {
    WrappedSource w;
    // Dropped first, or a "%" after the mark would not be the first character and the header line
    // could be wrapped.
    if (source.substr(0, byteOrderMark.size()) == byteOrderMark) source.remove_prefix(byteOrderMark.size());
    std::vector<std::string_view> lines = linesOf(source);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        const std::uint32_t number = static_cast<std::uint32_t>(n + 1);
        bool header = n == 0 && !line.empty() && line[0] == static_cast<char>(headerSign);
        if (header || sourceWidth(line) <= maxLineColumns) {
            w.source.append(line).push_back('\n');
            w.origins.push_back(LineOrigin{SourcePos{number, 1}, 0, true});
            continue;
        }
        // On a line of blanks and tabs alone the search gives npos, so the indent is the whole
        // line and it comes out as it was.
        std::string_view indent = line.substr(0, line.find_first_not_of(" \t"));
        std::uint32_t indentChars = charsIn(indent);
        for (const WrappedLine& piece : wrapLine(line.substr(indent.size()), {indent, indent, maxLineColumns, false})) {
            w.source.append(piece.text).push_back('\n');
            // `from` counts from the end of the indent: with 4 blanks of indent and a `from` of 77
            // the column is 4 + 77 + 1 = 82.
            w.origins.push_back(LineOrigin{SourcePos{number, indentChars + piece.from + 1}, piece.added, true});
        }
    }
    return w;
}

}  // namespace tools
