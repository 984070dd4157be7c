// folio-print: turns the stream Folio sends to its printer (page lengths,
// page headers, form feeds, Epson codes for bold, italic and underline) into
// a PDF that today's printers and viewers take, page for page as the
// dot-matrix printer would have printed it.
//
// It reads the stream from a file or standard input and writes the PDF to a
// file (-o) or to standard output, under the binder's rules for files
// (tools/shared/tool_files.hpp): the stream bounded, the PDF made whole beside its
// name and renamed into place, never over an input, a device, a FIFO or a
// link to nothing. An error is one line on standard error and exit code 1;
// printer codes that it does not carry out are counted and named in one
// line there.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/print/pdf_pages.hpp"
#include "tools/print/printer_model.hpp"
#include "tools/shared/options.hpp"
#include "tools/shared/tool_files.hpp"

namespace {

enum OptionId { optOutput, optPaper, optHelp, optVersion };

// Whoever adds an option adds it here, to helpText and to the manual page
// (doc/folio-print.1).
constexpr tools::OptionSpec optionTable[] = {
    {optOutput, "output", 'o', "FILE"},
    {optPaper, "paper", 'p', "PAPER"},
    {optHelp, "help", 'h', nullptr},
    {optVersion, "version", 'V', nullptr},
};

constexpr const char* helpText =
    "usage: folio-print [--paper fanfold|a4|letter] [-o OUTPUT] [STREAM]\n"
    "\n"
    "Reads a printer stream as Folio sends it to LPT1 (STREAM, or standard\n"
    "input when it is missing or -) and writes it as PDF (OUTPUT, or standard\n"
    "output when it is missing or -), printed as a dot-matrix printer would: 10\n"
    "characters and 6 lines to the inch, 80 columns, code page 437, the page\n"
    "length the stream sets, bold, italic and underline from its Epson codes.\n"
    "\n"
    "  -o, --output=OUTPUT  write the PDF to this file (replaced only when all is done)\n"
    "  -p, --paper=PAPER    the paper the pages are printed on:\n"
    "      --paper fanfold  continuous paper 8.5 inches wide, each page as long as\n"
    "                       the stream's page length (the default)\n"
    "      --paper a4       the pages centred on A4 sheets, smaller if they do not fit\n"
    "      --paper letter   the same on US letter sheets\n"
    "  -h, --help           this text\n"
    "  -V, --version        the version and the licence\n"
    "\n"
    "Options take their value as --name=VALUE, --name VALUE, -pVALUE or -p VALUE;\n"
    "a long name may be cut to any start of it that fits one option, and -- ends\n"
    "the options.\n"
    "\n"
    "In Folio: FOLIO_PRINTER='|folio-print -o out.pdf' folio (a PDF for each job)\n"
    "      or: FOLIO_PRINTER='|folio-print | lp' folio     (today's printer)\n";

struct Options {
    std::string input = "-";   // "-": standard input
    std::string output = "-";  // "-": standard output
    tools::Paper paper = tools::Paper::fanfold;
};

// The line shows what a terminal would act on as codes, as folio-bind's do.
[[noreturn]] void fail(const std::string& what) { tools::fail(std::string(tools::toolName) + ": " + what); }

[[noreturn]] void printAndExit(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

Options parse(int argc, char** argv) {
    tools::CommandLine line = tools::readCommandLine(argc, argv, optionTable, "folio-print");
    Options o;
    for (const tools::GivenOption& given : line.options) {
        switch (given.id) {
            case optHelp: printAndExit(helpText);
            case optVersion: printAndExit(tools::versionText("folio-print"));
            case optOutput: o.output = given.value; break;
            case optPaper:
                if (!tools::paperByName(given.value, o.paper))
                    fail("unknown paper \"" + given.value + "\": --paper fanfold, a4 or letter");
                break;
        }
    }
    if (!line.error.empty()) fail(line.error);
    if (line.operands.size() > 1)
        fail("more than one stream (" + line.operands[0] + ", " + line.operands[1] + "): print one at a time");
    if (!line.operands.empty()) o.input = line.operands[0];
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    tools::toolName = "folio-print";
    // A reader that goes away early is a failed write, told in one line.
    std::signal(SIGPIPE, SIG_IGN);
    Options o = parse(argc, argv);
    // A PDF on a terminal is only noise; it belongs in a file or a pipe.
    tools::refuseTerminalOutput(o.output, "PDF", "add -o FILE, or send it to a pipe");
    tools::Input stream = tools::readInput(o.input, tools::maxStreamBytes, "print job");
    tools::PdfResult pdf = tools::streamToPdf(stream.bytes, o.paper);
    if (!pdf.ok) fail(pdf.error);
    tools::writeOutput(o.output, pdf.pdf, tools::OutputKind::data, {&stream});
    if (!pdf.notice.empty()) std::fprintf(stderr, "folio-print: %s\n", pdf.notice.c_str());
    return 0;
}
