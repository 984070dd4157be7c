/*
 * Builds a PDF in memory as one growing string, noting the byte at which each object starts.
 * Callers start a file, reserve numbers so that objects can refer to others not yet written, write
 * each body or stream, then finish once. Every reserved number must be written before that,
 * because the table lists them all as in use.
 */
#include "tools/print/pdf_file.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "tools/shared/deflate.hpp"

namespace tools {
namespace {

// The streams are glyph numbers, positions and font data, which zlib's
// level 3 packs to within 4 % of its smallest in about half the time.
constexpr int streamLevel = 3;

void beginObject(PdfFile& pdf, int number) {
    // Taken before anything is appended, so the offset points at the object's number.
    pdf.offsets[static_cast<std::size_t>(number - 1)] = pdf.bytes.size();
    pdf.bytes += std::to_string(number);
    pdf.bytes += " 0 obj\n";
}

}  // namespace

PdfFile startPdf() {
    PdfFile pdf;
    // The second line's bytes above 127 tell a transfer that the file is binary.
    pdf.bytes = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    return pdf;
}

int reserveObject(PdfFile& pdf) {
    pdf.offsets.push_back(0);
    return static_cast<int>(pdf.offsets.size());
}

void writeObject(PdfFile& pdf, int number, std::string_view body) {
    beginObject(pdf, number);
    pdf.bytes += body;
    pdf.bytes += "\nendobj\n";
}

void writeStream(PdfFile& pdf, int number, std::string_view entries, std::string_view data) {
    // Packed first, since the dictionary ahead of the data states the packed length.
    std::string packed = deflated(data, streamLevel);
    beginObject(pdf, number);
    pdf.bytes += "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode";
    if (!entries.empty()) {
        pdf.bytes += ' ';
        pdf.bytes += entries;
    }
    pdf.bytes += " >>\nstream\n";
    pdf.bytes += packed;
    pdf.bytes += "\nendstream\nendobj\n";
}

void finishPdf(PdfFile& pdf, int catalog, int information) {
    std::size_t table = pdf.bytes.size();
    // Entry 0 heads the list of free objects, so three objects give a count of 4.
    pdf.bytes += "xref\n0 " + std::to_string(pdf.offsets.size() + 1) + "\n0000000000 65535 f \n";
    char entry[24];
    for (std::size_t offset : pdf.offsets) {
        // Readers rely on entries of exactly 20 bytes, so the space before the line feed counts.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf.bytes += entry;
    }
    pdf.bytes += "trailer\n<< /Size " + std::to_string(pdf.offsets.size() + 1) + " /Root " + std::to_string(catalog) +
                 " 0 R /Info " + std::to_string(information) + " 0 R >>\nstartxref\n" + std::to_string(table) +
                 "\n%%EOF\n";
}

std::string pdfNumber(double value) {
    double rounded = std::round(value * 10000) / 10000;
    if (rounded == 0 || !std::isfinite(rounded)) return "0";  // never "-0"
    char text[32];
    // Four fixed decimals guarantee a point, where the trimming of zeros stops: 120.0000 becomes
    // 120, not 12.
    auto [end, failed] = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 4);
    if (failed != std::errc()) return "0";
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    return std::string(text, end);
}

}  // namespace tools
