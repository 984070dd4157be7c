/*
 * Breaks source lines wider than maxLineColumns into several at blanks and records where each
 * resulting line came from. wrapSource splits the text, passes the header and the lines that fit,
 * and hands the rest to wrapLine, which works on the pieces that piecesOf cuts. A tag is one
 * piece, so no cut falls inside it, and styles open at a cut are closed before it and opened again
 * after the indent. Widths count screen columns while origins count source characters, so the two
 * are tallied separately.
 */
#include "tools/wrap.hpp"

#include "pc/cp437.hpp"
#include "tools/format.hpp"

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

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so C3 A9 is one character.
std::uint32_t charsIn(std::string_view text) {
    std::uint32_t n = 0;
    for (char c : text) n += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// The pieces cover the line without gaps: their texts joined give it back. Only a space is a
// blank; a tab has a width but belongs to the word around it, so no cut falls there.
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
            // A doubled brace is two characters of source but one column on the screen.
            length = 2;
            // A brace that nothing closes gets npos here and falls through to the last branch, as
            // an ordinary character one column wide.
            p.width = 1;
        } else if (std::size_t end = c == static_cast<char>(tagOpen) ? tagEnd(line, i) : std::string_view::npos;
                   end != std::string_view::npos) {
            length = end - i;
            std::string_view inside = line.substr(i + 1, length - 2);
            p.style = styleIndex(inside);
            p.width = !inside.empty() && inside[0] == static_cast<char>(hexSign) ? 1 : 0;
        } else {
            char32_t code = 0;
            // At least one byte is taken even if the decoder reports none, or the loop would never
            // end.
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

    // Relies on styleTags holding three pairs, each the opening tag and then the closing one:
    // index 4 sets open[2] and index 5 clears it. The -1 of other pieces changes nothing.
    void apply(int style) {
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
    while (start < source.size()) {
        std::size_t nl = source.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? source.size() : nl;
        // Only one CR directly before the line's end is cut, also on a last line without LF. A
        // final LF adds no empty line, since the loop ends there.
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

// Each round takes a run of blanks and the word after it, and cuts between them if both no longer
// fit. With width 10 and no indent, "aaaa bbbb cccc" reaches column 9 after two words; 9 + 1 + 4
// is 14, so "cccc" starts a new line with `from` 10. The result has at least one line.
std::vector<WrappedLine> wrapLine(std::string_view line, std::string_view indent, int width) {
    std::vector<Piece> pieces = piecesOf(line);
    const std::uint32_t indentChars = charsIn(indent);
    const int indentWidth = sourceWidth(indent);
    std::vector<WrappedLine> out(1);
    int column = 0;
    bool hasWord = false;  // the line holds a word that takes columns
    std::uint32_t at = 0;  // characters of the source line so far
    OpenStyles styles;
    std::size_t i = 0;
    // The line's own indentation is no place to cut.
    for (; i < pieces.size() && pieces[i].blank; ++i) {
        out.back().text += pieces[i].text;
        column += pieces[i].width;
        at += pieces[i].chars;
    }
    while (i < pieces.size()) {
        std::size_t gapEnd = i;
        int gap = 0;
        std::uint32_t gapChars = 0;
        for (; gapEnd < pieces.size() && pieces[gapEnd].blank; ++gapEnd) gap += pieces[gapEnd].width, gapChars += pieces[gapEnd].chars;
        std::size_t wordEnd = gapEnd;
        int word = 0;
        for (; wordEnd < pieces.size() && !pieces[wordEnd].blank; ++wordEnd) word += pieces[wordEnd].width;
        if (wordEnd == gapEnd) break;  // blanks at the end of the line: dropped only at a cut
        // Without hasWord, a first word wider than the limit would leave a line of mere
        // indentation behind; it goes out whole instead. A word of zero width, such as a lone
        // style tag, never causes a cut.
        if (hasWord && word > 0 && column + gap + word > width) {
            out.back().text += styles.tags(false);
            WrappedLine next;
            next.text = std::string(indent) + styles.tags(true);
            next.from = at + gapChars;
            // These characters stand in the new line but not at this place in the source, so they
            // are counted apart from `from`.
            next.added = indentChars + charsIn(styles.tags(true));
            out.push_back(std::move(next));
            column = indentWidth;
        } else {
            for (std::size_t k = i; k < gapEnd; ++k) out.back().text += pieces[k].text;
            column += gap;
        }
        // The gap counts as source read even when the cut dropped it; otherwise later origins
        // would point too far left.
        at += gapChars;
        for (std::size_t k = gapEnd; k < wordEnd; ++k) {
            out.back().text += pieces[k].text;
            // Styles change only after the cut is decided, so a tag inside the moved word is not
            // also opened by styles.tags.
            styles.apply(pieces[k].style);
            at += pieces[k].chars;
        }
        column += word;
        hasWord = hasWord || word > 0;
        i = wordEnd;
    }
    for (; i < pieces.size(); ++i) out.back().text += pieces[i].text;
    return out;
}

WrappedSource wrapSource(std::string_view source) {
    WrappedSource w;
    // Removed first, so that the header test sees the line's real first character and columns do
    // not count the mark.
    if (source.substr(0, byteOrderMark.size()) == byteOrderMark) source.remove_prefix(byteOrderMark.size());
    std::vector<std::string_view> lines = linesOf(source);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        const std::uint32_t number = static_cast<std::uint32_t>(n + 1);
        bool header = n == 0 && !line.empty() && line[0] == static_cast<char>(headerSign);
        // Each line appended to the source gets exactly one origin, here and below, so the two
        // stay in step. CR LF becomes LF, and a last line without an end gains one.
        if (header || sourceWidth(line) <= maxLineColumns) {
            w.source.append(line).push_back('\n');
            w.origins.push_back(LineOrigin{SourcePos{number, 1}, 0, true});
            continue;
        }
        std::string_view indent = line.substr(0, line.find_first_not_of(" \t"));
        for (const WrappedLine& piece : wrapLine(line, indent, maxLineColumns)) {
            w.source.append(piece.text).push_back('\n');
            // `from` counts from 0 and columns from 1: a piece with `from` 10 begins at column 11.
            w.origins.push_back(LineOrigin{SourcePos{number, piece.from + 1}, piece.added, true});
        }
    }
    return w;
}

}  // namespace tools
