// The dot-matrix printer that a printer stream was written for, as a model:
// it reads the bytes the way the printer's carriage and paper feed acted on
// them and gives back the printed pages, each a set of lines of styled
// character cells. Nothing here draws; the PDF writer (pdf_pages.hpp) and
// anything else that wants the printed pages take them from here.
//
// The printer: 10 characters per inch, 6 lines per inch, 80 columns, code
// page 437 characters, continuous paper whose page length the stream sets.
//   CR            carriage to column 1
//   LF            next line, carriage to column 1; past the page length the
//                 paper goes on to the next page
//   FF            next page, carriage to column 1
//   BS            one column back; the next character prints over the cell
//   HT            next tab stop (every 8 columns); none before the right
//                 margin: nothing happens
//   ESC C n       page length n lines (1..255); ESC C 0 n: n inches (1..22).
//                 The current line becomes the top of the page.
//   ESC E / F     bold on / off          ESC 4 / 5     italic on / off
//   ESC - n       underline: n the byte 1 or 0, or the digit "1" or "0"
//   ESC @         reset: styles off, 66 lines (11 inches) from this line
// A character past column 80 goes to column 1 of the next line first, as the
// carriage does at the right margin. Every other printer command is skipped
// by its length (an unknown ESC sequence as two bytes) and counted, so that
// the caller can say what was not carried out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

inline constexpr int printerColumns = 80;
inline constexpr int linesPerInch = 6;
inline constexpr int columnsPerInch = 10;
inline constexpr int defaultPageLength = 66;  // 11-inch paper at 6 lines an inch

// The most one stream may hold and feed. The largest job Folio can send is
// its whole manuscript at the shortest page, 13 lines: 19997 bytes of body
// after a two-byte header line, 6998 line ends (the most a manuscript may
// have) and 12999 tabs (eight blanks each), one text line on each of 6999
// pages, each page with its header: 726,917 bytes. The bounds leave room
// for several such jobs in one file (a printer file each job is added to)
// and still keep a run to a few hundred megabytes at most.
inline constexpr std::size_t maxStreamBytes = 4u << 20;  // 4 MiB: 5.7 times that job
inline constexpr int maxStreamPages = 20000;             // 2.9 times its pages

// Style bits of a printed cell.
inline constexpr std::uint8_t styleBold = 1;
inline constexpr std::uint8_t styleItalic = 2;
inline constexpr std::uint8_t styleUnderline = 4;

struct PrintedCell {
    char32_t ch = U' ';      // the glyph, as Unicode
    std::uint8_t style = 0;  // styleBold | styleItalic | styleUnderline
};

// One line of a page that carries anything; cells from column 1 on, blank
// cells where nothing was printed.
struct PrintedLine {
    int line = 0;  // 0-based line on the page
    std::vector<PrintedCell> cells;
};

struct PrintedPage {
    int pageLength = defaultPageLength;  // in lines at 6 an inch
    std::vector<PrintedLine> lines;      // top to bottom, each line once
};

struct PrintedDocument {
    std::vector<PrintedPage> pages;  // at least one
    unsigned skippedCodes = 0;       // printer codes read but not carried out
    bool cutShort = false;           // the stream ended inside a printer command
    bool tooManyPages = false;       // it fed more than maxStreamPages: read no further
};

// The pages a printer would have printed from the stream. Pages with no
// ink at the end (the paper fed out after the last line) are left out, but
// at least one page is given. A blank page costs nothing until a page with
// ink follows it. A stream that feeds more than maxStreamPages pages is
// read only that far, and tooManyPages says so.
PrintedDocument readPrinterStream(std::string_view stream);

// True when something shows on the cell: a glyph, or the underline.
bool hasInk(const PrintedCell& c);

// A line's characters as UTF-8, blanks at its end left out.
std::string lineText(const PrintedLine& line);

}  // namespace tools
