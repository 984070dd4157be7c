// A PDF file written front to back (PDF 1.4, ISO 32000's cross-reference
// table): objects numbered as they are reserved and written in any order,
// streams deflated, then the table of where each object starts and the
// trailer that names the document's catalog and its information.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct PdfFile {
    std::string bytes;
    std::vector<std::size_t> offsets;  // of object n at n - 1; 0 until written
};

// A file with its header.
PdfFile startPdf();

// The number of a new object, to be written later.
int reserveObject(PdfFile& pdf);

// Object `number` with the body given (a dictionary, an array, a number).
void writeObject(PdfFile& pdf, int number, std::string_view body);

// Object `number` as a stream of the data, deflated; `entries` are the
// dictionary's other entries ("/Length1 1234"), or empty.
void writeStream(PdfFile& pdf, int number, std::string_view entries, std::string_view data);

// The cross-reference table and the trailer; the file is whole after it.
void finishPdf(PdfFile& pdf, int catalog, int information);

// A number as PDF writes it: at most four decimals, no trailing zeros.
std::string pdfNumber(double value);

}  // namespace tools
