// Plain text in: a text file as its author laid it out, within the
// reader's 80 columns.
//
//   the first line, standing alone   the title (alone: a blank line, or a
//                                    line of "=" or "-" under it, follows)
//   a paragraph whose lines fit      kept line for line
//   a paragraph with a line too wide wrapped at blanks, each list item of
//                                    it ("- ", "* ", "1. ") on its own with
//                                    a hanging indent
//   lines indented like code (a tab  kept as they stand, tabs and all; a
//   or four blanks first)            line too wide cut, with a warning
//   a form feed                      a paragraph break: the manuscript
//                                    has no page breaks (a warning)
//
// Every character is spelt in code page 437 as in Markdown.
#include <algorithm>
#include <string>
#include <vector>

#include "tools/compiler/wrap.hpp"
#include "tools/import/import.hpp"
#include "tools/import/import_source.hpp"

namespace tools {
namespace {

constexpr const char* msgFormFeed = "a form feed, taken as a paragraph break: the manuscript has no page breaks";
constexpr int codeBlanks = 4;  // an indentation of this many blanks, or a tab, marks code

struct TextLine {
    std::string_view text;
    std::size_t offset = 0;  // of its first byte in the file
    bool blank = false;
};

bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\v") == std::string_view::npos; }

bool isCode(std::string_view text) {
    return !text.empty() && (text[0] == '\t' || text.substr(0, codeBlanks) == std::string_view("    ", codeBlanks));
}

// A line of "=" or "-" alone: the underline of a title.
bool isUnderline(std::string_view text) {
    std::size_t end = text.find_last_not_of(" \t\r");
    if (end == std::string_view::npos || (text[0] != '=' && text[0] != '-')) return false;
    return text.substr(0, end + 1).find_first_not_of(text[0]) == std::string_view::npos;
}

// The width of a list item's bullet or number with the blank after it, or
// 0 for a line that starts no item.
std::size_t itemMarker(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    std::string_view rest = text.substr(start);
    if (rest.size() > 1 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest[1] == ' ') return start + 2;
    std::size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || digits > 3 || digits + 1 >= rest.size()) return 0;
    return (rest[digits] == '.' || rest[digits] == ')') && rest[digits + 1] == ' ' ? start + digits + 2 : 0;
}

// The file's lines, LF or CR LF; a form feed ends a line too, and stands
// for the blank line of a paragraph break.
std::vector<TextLine> linesOf(std::string_view file, SourceWriter& w) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= file.size(); ++i) {
        bool end = i == file.size() || file[i] == '\n' || file[i] == '\f';
        if (!end) continue;
        std::string_view text = file.substr(start, i - start);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        bool formFeed = i < file.size() && file[i] == '\f';
        if (!text.empty() || (i < file.size() && !formFeed)) lines.push_back(TextLine{text, start, isBlank(text)});
        if (formFeed) {
            w.out.warnings.add(w.places.at(i), msgFormFeed);
            lines.push_back(TextLine{{}, i, true});
        }
        start = i + 1;
    }
    return lines;
}

struct TextImporter {
    SourceWriter& w;
    const std::vector<TextLine>& lines;

    SourcePos placeOf(const TextLine& line) { return w.places.at(line.offset); }

    std::vector<CodeCell> cellsOf(const TextLine& line) {
        std::vector<SourcePos> at;
        SourcePos place = placeOf(line);
        for (char c : line.text) {
            at.push_back(place);
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++place.column;
        }
        return w.codeCells(line.text, at, placeOf(line));
    }

    // Lines kept as they stand: code, or a paragraph that fits.
    void kept(std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) w.codeLine(cellsOf(lines[k]), "", lineWidth, placeOf(lines[k]));
    }

    // A paragraph wrapped: each list item a unit, the lines of a unit joined.
    void wrapped(std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to;) {
            std::size_t end = k + 1;
            while (end < to && itemMarker(lines[end].text) == 0) ++end;
            std::string_view first = lines[k].text;
            std::size_t indent = first.find_first_not_of(" \t");
            std::size_t hanging = std::max(itemMarker(first), indent);
            std::string text;
            for (std::size_t n = k; n < end; ++n) {
                std::string_view line = lines[n].text;
                std::size_t start = n == k ? indent : line.find_first_not_of(" \t");
                if (n > k) text += ' ';
                std::string_view words = line.substr(start);
                while (!words.empty() && (words.back() == ' ' || words.back() == '\t')) words.remove_suffix(1);
                w.appendText(text, words, placeOf(lines[n]));
            }
            std::string lead(first.substr(0, indent));
            std::replace(lead.begin(), lead.end(), '\t', ' ');
            w.wrapped(text, lead, std::string(hanging, ' '), placeOf(lines[k]));
            k = end;
        }
    }

    void paragraph(std::size_t from, std::size_t to) {
        if (isCode(lines[from].text)) return kept(from, to);
        bool fits = true;
        for (std::size_t k = from; k < to && fits; ++k) fits = widthOf(cellsOfQuietly(lines[k])) <= lineWidth;
        if (fits) kept(from, to);
        else wrapped(from, to);
    }

    // The cells of a line only to measure it: its errors come when it is written.
    std::vector<CodeCell> cellsOfQuietly(const TextLine& line) {
        Diagnostics errors;
        std::swap(errors, w.out.errors);
        std::vector<CodeCell> cells = cellsOf(line);
        std::swap(errors, w.out.errors);
        return cells;
    }

    void body(std::size_t from) {
        while (from < lines.size() && lines[from].blank) ++from;
        std::size_t to = lines.size();
        while (to > from && lines[to - 1].blank) --to;
        for (std::size_t k = from; k < to;) {
            if (lines[k].blank) {
                w.blank("", placeOf(lines[k]));
                ++k;
                continue;
            }
            std::size_t end = k + 1;
            while (end < to && !lines[end].blank) ++end;
            paragraph(k, end);
            k = end;
        }
    }
};

}  // namespace

Imported importText(std::string_view text, std::string_view fileName, const ImportOptions& options) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    SourceWriter w(text);
    std::vector<TextLine> lines = linesOf(text, w);
    std::size_t first = 0;
    while (first < lines.size() && lines[first].blank) ++first;
    bool underlined = first + 1 < lines.size() && isUnderline(lines[first + 1].text);
    bool alone = first < lines.size() && !isCode(lines[first].text) &&
                 (first + 1 == lines.size() || lines[first + 1].blank || underlined);
    TextImporter importer{w, lines};
    if (alone) {
        std::string_view title = lines[first].text;
        std::size_t start = title.find_first_not_of(" \t"), end = title.find_last_not_of(" \t");
        w.header(options.kind, title.substr(start, end - start + 1), importer.placeOf(lines[first]));
        importer.body(first + (underlined ? 2 : 1));
    } else {
        w.header(options.kind, titleFromName(fileName), SourcePos{});
        importer.body(0);
    }
    return std::move(w.out);
}

}  // namespace tools
