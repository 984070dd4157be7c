/*
 * Turns text of the author's file into manuscript source, collecting the lines, their origins,
 * errors and warnings in one shared result. Characters are decoded from UTF-8, spelt in code page
 * 437 and joined into a line, which then goes out through one routine whether it is a header, a
 * wrapped paragraph or code. Code takes a detour through cells, so that its width can be measured
 * and the line cut between characters. Places are found from byte offsets, or from pointers into
 * the file's buffer, which therefore has to outlive the writer.
 */
#include "tools/import/import_source.hpp"

#include <algorithm>

#include "pc/cp437.hpp"
#include "tools/compiler/format.hpp"
#include "tools/compiler/wrap.hpp"

namespace tools {
namespace {

constexpr const char* msgNotUtf8 = "the file is not valid UTF-8 here";
constexpr const char* msgNoSpelling = " cannot be shown: code page 437 has no such character and none that spell it";
constexpr const char* msgHasMeaning = " cannot be shown: its code page 437 byte has a meaning of its own in the manuscript";
constexpr const char* msgTitleCut = " columns wide, more than the 79 of the title row: cut after column ";
constexpr const char* msgTitleIs = "the title is ";
constexpr const char* msgCodeIs = "this line of code is ";
constexpr const char* msgCodeCut = " columns wide and only ";
constexpr const char* msgCodeFit = " fit: cut after column ";

// Stays in the text through wrapping and becomes a plain blank only in line(); replaced earlier,
// it would look like any other blank to wrapLine.
constexpr std::string_view noBreakSource = "\u00a0";

// A lone tagOpen byte would start a tag in the manuscript, so it is doubled.
void appendByte(std::string& line, std::uint8_t b) {
    if (b == format::tagOpen) line += "{{";
    else pc::appendUtf8(line, pc::cp437ToUnicode(b));
}

std::string spelledSource(const std::string& bytes) {
    std::string out;
    for (char b : bytes) appendByte(out, static_cast<std::uint8_t>(b));
    return out;
}

std::string withBlanksForNoBreaks(std::string text) {
    for (std::size_t at; (at = text.find(noBreakSource)) != std::string::npos;) text.replace(at, noBreakSource.size(), " ");
    return text;
}

}  // namespace

// The list starts with 0 and grows in ascending order: at() needs it sorted for its binary search
// and never empty.
PlaceFinder::PlaceFinder(std::string_view f) : file(f), lineStarts{0} {
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n') lineStarts.push_back(i + 1);
    }
}

SourcePos PlaceFinder::at(std::size_t offset) const {
    auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    std::size_t line = static_cast<std::size_t>(next - lineStarts.begin());
    std::uint32_t column = 1;
    for (std::size_t i = lineStarts[line - 1]; i < offset && i < file.size(); ++i)
        column += (static_cast<std::uint8_t>(file[i]) & 0xC0) != 0x80 ? 1 : 0;
    return SourcePos{static_cast<std::uint32_t>(line), column};
}

// Works only for a view into the file's own buffer; a copied string gets `otherwise`, and so does
// the end of the file.
SourcePos PlaceFinder::of(const char* byte, SourcePos otherwise) const {
    if (byte < file.data() || byte >= file.data() + file.size()) return otherwise;
    return at(static_cast<std::size_t>(byte - file.data()));
}

void SourceWriter::appendText(std::string& line, std::string_view text, SourcePos otherwise) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t length = pc::decodeUtf8(text, i, c);
        if (length == 0) {
            out.errors.add(places.of(text.data() + i, otherwise), msgNotUtf8);
            // Skips the whole malformed sequence, so it yields one error and nothing in the line.
            i += malformedLength(text, i);
            continue;
        }
        if (c == '\t' || c == '\n' || c == '\r') {
            line += ' ';
        } else if (c == noBreakSpace) {
            line += noBreakSource;
        } else if (c >= 0x20 && c < 0x7F) {
            appendByte(line, static_cast<std::uint8_t>(c));
        } else if (std::optional<std::string> bytes = spell.bytesFor(c)) {
            line += spelledSource(*bytes);
        } else {
            // A character that has a code page 437 byte but still got no spelling is reported
            // differently from one that has no byte at all.
            out.errors.add(places.of(text.data() + i, otherwise),
                           describeCharacter(c) + (pc::unicodeToCp437(c) ? msgHasMeaning : msgNoSpelling));
        }
        i += length;
    }
}

void SourceWriter::header(std::uint8_t kind, std::string_view title, SourcePos origin) {
    std::string spelt;
    appendText(spelt, title, origin);
    int width = sourceWidth(spelt);
    if (width > titleWidth) {
        // Only the first wrapped piece is kept; the rest of the title is dropped.
        spelt = wrapLine(spelt, {"", "", titleWidth, true}).front().text;
        out.warnings.add(origin, msgTitleIs + std::to_string(width) + msgTitleCut + std::to_string(sourceWidth(spelt)));
    }
    std::string_view word;
    for (const format::SourceWord& w : format::headerWords) {
        if (w.byte == kind) word = w.word;
    }
    line("%" + std::string(word) + " " + spelt, origin);
}

void SourceWriter::line(std::string text, SourcePos origin) {
    // No-break spaces turn into blanks before the trim, so those at the end of the line go too.
    // One origin is pushed per line written, so `text` must hold no line break.
    out.source += trimmedRight(withBlanksForNoBreaks(std::move(text)));
    out.source += '\n';
    out.origins.push_back(LineOrigin{origin, 0, false});
}

void SourceWriter::blank(std::string_view prefix, SourcePos origin) { line(std::string(prefix), origin); }

void SourceWriter::wrapped(std::string_view text, std::string_view lead, std::string_view indent, SourcePos origin) {
    // Every piece carries the origin of the whole paragraph.
    for (WrappedLine& piece : wrapLine(text, {lead, indent, lineWidth, true})) line(std::move(piece.text), origin);
}

// `at` runs parallel to the bytes of `text`, not to its characters; bytes beyond its end take
// `otherwise`.
std::vector<CodeCell> SourceWriter::codeCells(std::string_view text, const std::vector<SourcePos>& at,
                                              SourcePos otherwise) {
    std::vector<CodeCell> cells;
    int column = 0;
    for (std::size_t i = 0; i < text.size();) {
        SourcePos place = i < at.size() ? at[i] : otherwise;
        char32_t c = 0;
        std::size_t length = pc::decodeUtf8(text, i, c);
        CodeCell cell{{}, 0, place};
        if (length == 0) {
            out.errors.add(place, msgNotUtf8);
            length = malformedLength(text, i);
        } else if (c == '\t') {
            // At column 3 this gives 8 - 3 = 5 blanks; at column 8 it gives 8, and the tab itself
            // is kept.
            int blanks = format::tabWidth - column % format::tabWidth;
            cell.source = blanks == format::tabWidth ? "\t" : std::string(static_cast<std::size_t>(blanks), ' ');
            cell.width = blanks;
        } else {
            appendText(cell.source, text.substr(i, length), place);
            cell.width = sourceWidth(cell.source);
        }
        column += cell.width;
        // A character that failed has no source, so it leaves no cell and takes no column.
        if (!cell.source.empty()) cells.push_back(std::move(cell));
        i += length;
    }
    return cells;
}

void SourceWriter::codeLine(const std::vector<CodeCell>& cells, std::string_view prefix, int room, SourcePos origin) {
    std::string text(prefix);
    int column = 0;
    for (const CodeCell& cell : cells) {
        // `room` does not count the prefix. With 80 columns of room and 79 used, a cell two wide
        // does not fit and the cut is reported after column 79; a cell is never split.
        if (column + cell.width > room) {
            out.warnings.add(cell.at, msgCodeIs + std::to_string(widthOf(cells)) + msgCodeCut + std::to_string(room) +
                                          msgCodeFit + std::to_string(column));
            break;
        }
        text += cell.source;
        column += cell.width;
    }
    line(std::move(text), origin);
}

int widthOf(const std::vector<CodeCell>& cells) {
    int width = 0;
    for (const CodeCell& cell : cells) width += cell.width;
    return width;
}

std::string trimmedRight(std::string_view text) {
    std::size_t end = text.find_last_not_of(' ');
    // A line of blanks alone becomes empty. Tabs at the end stay.
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace tools
