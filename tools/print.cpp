// folio-print: turns the stream Folio sends to its printer (page lengths,
// page headers, form feeds, Epson codes for bold, italic and underline) into
// a PDF that today's printers and viewers take, page for page as the
// dot-matrix printer would have printed it.
//
// It reads the stream from a file or standard input and writes the PDF to a
// file (-o, written whole beside it and renamed into place) or to standard
// output. An error is one line on standard error and exit code 1; printer
// codes that it does not carry out are counted and named in one line there.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/files.hpp"
#include "tools/pdf_pages.hpp"
#include "tools/printer_model.hpp"

#ifndef FOLIO_VERSION
#define FOLIO_VERSION "unknown"
#endif

namespace {

constexpr const char* usageText = "usage: folio-print [--paper fanfold|a4|letter] [-o OUTPUT] [STREAM]";
constexpr const char* helpText =
    "usage: folio-print [--paper fanfold|a4|letter] [-o OUTPUT] [STREAM]\n"
    "\n"
    "Reads a printer stream as Folio sends it to LPT1 (STREAM, or standard\n"
    "input when it is missing or -) and writes it as PDF (OUTPUT, or standard\n"
    "output), printed as a dot-matrix printer would: 10 characters and 6 lines\n"
    "to the inch, 80 columns, code page 437, the page length the stream sets,\n"
    "bold, italic and underline from its Epson codes.\n"
    "\n"
    "  -o OUTPUT         write the PDF to this file (replaced only when all is done)\n"
    "  --paper fanfold   continuous paper 8.5 inches wide, each page as long as\n"
    "                    the stream's page length (the default)\n"
    "  --paper a4        the pages centred on A4 sheets, smaller if they do not fit\n"
    "  --paper letter    the same on US letter sheets\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "In Folio: FOLIO_PRINTER='|folio-print -o out.pdf' folio (a PDF for each job)\n"
    "      or: FOLIO_PRINTER='|folio-print | lp' folio     (today's printer)\n";

struct Options {
    std::string input;   // empty: standard input
    std::string output;  // empty: standard output
    tools::Paper paper = tools::Paper::fanfold;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "folio-print: %s\n", what.c_str());
    std::exit(1);
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

void setPaper(Options& o, std::string_view name) {
    if (!tools::paperByName(name, o.paper))
        fail("unknown paper \"" + std::string(name) + "\" (fanfold, a4 or letter); " + usageText);
}

Options parse(int argc, char** argv) {
    Options o;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) fail(std::string(a) + " needs a value; " + usageText);
            return argv[++i];
        };
        if (a == "--help") {
            std::fputs(helpText, stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        } else if (a == "--version") {
            std::printf("folio-print %s\n", FOLIO_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        } else if (a == "-o") {
            o.output = value();
            if (o.output.empty()) fail(std::string("-o needs a file name; ") + usageText);
        } else if (a == "--paper") {
            setPaper(o, value());
        } else if (a.substr(0, 8) == "--paper=") {
            setPaper(o, a.substr(8));
        } else if (a.size() > 1 && a[0] == '-') {
            fail("unknown option " + std::string(a) + "; " + usageText);
        } else if (haveInput) {
            fail(std::string("more than one stream; ") + usageText);
        } else {
            haveInput = true;
            o.input = a == "-" ? "" : std::string(a);
        }
    }
    return o;
}

void writeOutput(const Options& o, const std::string& pdf) {
    if (!o.output.empty()) {
        if (!tools::writeFileAtomically(o.output, pdf, tools::newFileMode()))
            fail(systemError("cannot write", o.output));
    } else if (!tools::writeAll(STDOUT_FILENO, pdf)) {
        fail(std::string("cannot write standard output: ") + std::strerror(errno));
    }
}

// The one line about what the PDF leaves out, if anything.
void reportSkipped(const tools::PrintedDocument& doc) {
    if (doc.skippedCodes == 0) return;
    std::fprintf(stderr, "folio-print: skipped %u printer code%s that it does not carry out%s\n", doc.skippedCodes,
                 doc.skippedCodes == 1 ? "" : "s",
                 doc.cutShort ? " (the stream ends inside one; all before it is printed)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away early is a failed write, told in one line.
    std::signal(SIGPIPE, SIG_IGN);
    Options o = parse(argc, argv);
    // A PDF on a terminal is only noise; it belongs in a file or a pipe.
    if (o.output.empty() && isatty(STDOUT_FILENO))
        fail(std::string("will not write PDF to a terminal: give -o OUTPUT or a pipe; ") + usageText);
    std::string stream;
    if (!tools::readWholeFile(o.input, stream))
        fail(o.input.empty() ? std::string("cannot read standard input: ") + std::strerror(errno)
                             : systemError("cannot read", o.input));
    tools::PrintedDocument doc = tools::readPrinterStream(stream);
    tools::PdfResult pdf = tools::drawPdf(doc, o.paper);
    if (!pdf.ok) fail(pdf.error);
    writeOutput(o, pdf.pdf);
    reportSkipped(doc);
    return 0;
}
