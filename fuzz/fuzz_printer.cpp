// folio-print's whole path on arbitrary streams, as the program runs it
// between reading and writing: the bounds, the printer model and the PDF,
// made in memory. Whatever the bytes, the model gives at least one page,
// each page no longer than a form can be, its lines in order and on the
// page, no line wider than the carriage, and only glyphs (no control
// characters) in the cells; then the stream becomes a whole PDF, or is
// refused for the one reason a stream can be (too many pages) in one line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/print/pdf_pages.hpp"
#include "tools/print/printer_model.hpp"

namespace {

[[noreturn]] void fault(const char* what, std::size_t page) {
    std::fprintf(stderr, "printer model: %s on page %zu\n", what, page + 1);
    std::abort();
}

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "folio-print: %s\n", what.c_str());
    std::abort();
}

void checkPages(const tools::PrintedDocument& doc) {
    if (doc.pages.empty()) fault("no page at all", 0);
    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
        const tools::PrintedPage& page = doc.pages[p];
        if (page.pageLength < 1 || page.pageLength > 255) fault("a page length out of range", p);
        int previous = -1;
        for (const tools::PrintedLine& line : page.lines) {
            if (line.line <= previous || line.line >= page.pageLength) fault("a line out of order or off the page", p);
            previous = line.line;
            if (line.cells.size() > static_cast<std::size_t>(tools::printerColumns)) fault("a line past column 80", p);
            for (const tools::PrintedCell& c : line.cells) {
                if (c.ch < 0x20 || c.ch == 0x7F) fault("a control character in a cell", p);
                if (c.style > (tools::styleBold | tools::styleItalic | tools::styleUnderline)) fault("a bad style", p);
            }
        }
    }
    if (doc.pages.size() > static_cast<std::size_t>(tools::maxStreamPages)) fault("more pages than the bound", 0);
}

bool oneLine(const std::string& s) { return !s.empty() && s.find_first_of("\r\n") == std::string::npos; }

void checkPdf(std::string_view stream, const tools::PrintedDocument& doc) {
    static constexpr tools::Paper papers[] = {tools::Paper::fanfold, tools::Paper::a4, tools::Paper::letter};
    tools::PdfResult r = tools::streamToPdf(stream, papers[stream.size() % 3]);
    if (doc.tooManyPages) {
        if (r.ok || !oneLine(r.error)) fault("a stream of too many pages was not refused in one line");
        return;
    }
    if (!r.ok) fault("a stream within the bounds was refused: " + r.error);
    const std::string_view end = "%%EOF\n";
    if (r.pdf.rfind("%PDF-", 0) != 0 || r.pdf.size() < end.size() || r.pdf.substr(r.pdf.size() - end.size()) != end)
        fault("the PDF is not whole");
    if (!r.notice.empty() && !oneLine(r.notice)) fault("the notice is not one line");
    if (r.notice.empty() != (doc.skippedCodes == 0)) fault("the notice does not follow the skipped codes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    tools::PrintedDocument doc = tools::readPrinterStream(stream);
    checkPages(doc);
    checkPdf(stream, doc);
    return 0;
}
