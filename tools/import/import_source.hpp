// The source an importer writes: the pieces the Markdown and the plain
// text importers share. Text of the author's file is spelt in code page
// 437 and written as manuscript source, line by line, each line with the
// place in the file it came from; paragraphs are wrapped to the line and
// code is kept as it stands, cut with a warning where it is too wide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/import/import.hpp"
#include "tools/import/transliterate.hpp"

namespace tools {

inline constexpr int lineWidth = viewer::maxLineColumns;
inline constexpr int titleWidth = viewer::maxTitleColumns;

// Places in the author's file by byte offset, columns in characters.
struct PlaceFinder {
    std::string_view file;
    std::vector<std::size_t> lineStarts;

    explicit PlaceFinder(std::string_view file);
    SourcePos at(std::size_t offset) const;
    // The place of a byte that may lie in the file; `otherwise` when not.
    SourcePos of(const char* byte, SourcePos otherwise) const;
};

// One character of code, spelt: its source and its columns.
struct CodeCell {
    std::string source;
    int width = 0;
    SourcePos at;
};

struct SourceWriter {
    Imported out;
    PlaceFinder places;
    Transliterator spell;

    explicit SourceWriter(std::string_view file) : places(file) {}

    // Appends UTF-8 text of the file to a line of source: each character
    // spelt in code page 437 and "{" doubled, a no-break space kept as
    // U+00A0 until the line is wrapped; a character nothing can show is an
    // error at its place (`otherwise` for text that is not the file's own).
    // A tab is a blank: text is wrapped, and only code keeps its tabs.
    void appendText(std::string& line, std::string_view text, SourcePos otherwise);

    // The header line: the kind's word and the title, spelt and cut to the
    // 79 columns of the title row (with a warning) at a blank.
    void header(std::uint8_t kind, std::string_view title, SourcePos origin);

    // A line of source as it stands, and a paragraph wrapped to the line.
    void line(std::string text, SourcePos origin);
    void blank(std::string_view prefix, SourcePos origin);
    void wrapped(std::string_view text, std::string_view lead, std::string_view indent, SourcePos origin);

    // One line of code, its characters spelt and its tabs made columns: a
    // tab on a multiple of eight stays a tab (eight blanks in the reader
    // too), any other is the blanks to the next multiple of eight.
    std::vector<CodeCell> codeCells(std::string_view text, const std::vector<SourcePos>& at, SourcePos otherwise);
    // The line written after `prefix` in `room` columns; what is past them
    // is cut, with one warning at the place of the first character cut.
    void codeLine(const std::vector<CodeCell>& cells, std::string_view prefix, int room, SourcePos origin);
};

// The columns of a line of code cells.
int widthOf(const std::vector<CodeCell>& cells);

// The blanks of a prefix at the end of a line trimmed: a quote's empty
// line is its bar alone.
std::string trimmedRight(std::string_view text);

}  // namespace tools
