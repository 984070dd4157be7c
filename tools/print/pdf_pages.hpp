// Printed pages as PDF, written in a monospaced TrueType font whose four
// faces (regular, bold, italic, bold italic) fontconfig finds, each
// embedded with the glyphs the pages print. The characters stay text in
// the PDF, so it can be searched and copied.
//
// Every cell is 1/10 inch wide and 1/6 inch high, as on the printer. The
// paper is the printer's continuous paper (8.5 inches wide, each page as
// tall as its page length), or an A4 or letter sheet with the printed page
// centred on it, made smaller only when it does not fit.
#pragma once

#include <string>
#include <string_view>

#include "tools/print/pdf_faces.hpp"
#include "tools/print/printer_model.hpp"

namespace tools {

enum class Paper { fanfold, a4, letter };

// The paper named on the command line ("fanfold", "a4", "letter").
bool paperByName(std::string_view name, Paper& paper);

struct PdfResult {
    bool ok = false;
    std::string pdf;     // the PDF file's bytes when ok
    std::string error;   // one line, no line end, when not ok
    std::string notice;  // when ok: one line on what the PDF leaves out, or empty
};

// Draws the pages. Fails when a face of the font cannot be found, or its
// file cannot be read or is damaged.
PdfResult drawPdf(const PrintedDocument& doc, Paper paper);

// All of folio-print between reading the stream and writing the PDF: a
// stream larger than maxStreamBytes, or one that feeds more than
// maxStreamPages pages, is refused whole; otherwise its pages are drawn,
// and the notice counts the printer codes that were not carried out.
PdfResult streamToPdf(std::string_view stream, Paper paper);

}  // namespace tools
