// The printer model on arbitrary streams: whatever the bytes, it gives at
// least one page, each page no longer than a form can be, its lines in
// order and on the page, no line wider than the carriage, and only glyphs
// (no control characters) in the cells.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/printer_model.hpp"

namespace {

[[noreturn]] void fault(const char* what, std::size_t page) {
    std::fprintf(stderr, "printer model: %s on page %zu\n", what, page + 1);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tools::PrintedDocument doc = tools::readPrinterStream(std::string_view(reinterpret_cast<const char*>(data), size));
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
    return 0;
}
