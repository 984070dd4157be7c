// folio-bind: makes a reader that carries a given manuscript, by copying a
// built reader and replacing its manuscript block. No compiler toolchain is
// needed. Every error is one line on standard error, and exit code 1; the
// output is written to a temporary file beside it and renamed into place
// only when everything has succeeded, so a failed or interrupted run
// creates or changes nothing (tools/shared/tool_files.hpp).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "tools/bind/preview.hpp"
#include "tools/compiler/compiler.hpp"
#include "tools/compiler/format.hpp"
#include "tools/decompiler/decompiler.hpp"
#include "tools/import/import.hpp"
#include "tools/page/page.hpp"
#include "tools/shared/deflate.hpp"
#include "tools/shared/options.hpp"
#include "tools/shared/tool_files.hpp"

namespace {

constexpr const char* defaultReaderName = "folio";

enum OptionId {
    optOutput, optReader, optHtml, optRaw, optFrom, optWrap, optKind, optCheck, optExtract, optSource, optRun, optHelp,
    optVersion
};

// Whoever adds an option adds it here, to helpText and to the manual page
// (doc/folio-bind.1); a test holds the three together.
constexpr tools::OptionSpec optionTable[] = {
    {optOutput, "output", 'o', "FILE"},
    {optReader, "reader", 'r', "READER"},
    {optHtml, "html", 0, nullptr},
    {optRaw, "raw", 0, nullptr},
    {optFrom, "from", 0, "FORMAT"},
    {optWrap, "wrap", 0, nullptr},
    {optKind, "kind", 0, "KIND"},
    {optCheck, "check", 'c', nullptr},
    {optExtract, "extract", 'x', "READER"},
    {optSource, "source", 's', nullptr},
    {optRun, "run", 0, nullptr},
    {optHelp, "help", 'h', nullptr},
    {optVersion, "version", 'V', nullptr},
};

constexpr const char* helpText =
    "usage: folio-bind [--raw | --from FORMAT] [--html] [--reader READER] SOURCE -o OUTPUT\n"
    "       folio-bind --check [--raw | --from FORMAT] SOURCE\n"
    "       folio-bind --extract READER [--source] -o FILE\n"
    "       folio-bind --run [--raw] [--reader READER] SOURCE [COLOUR]\n"
    "\n"
    "Makes a reader that carries the manuscript SOURCE: a copy of a built reader\n"
    "with its manuscript replaced. Every rule of the manuscript format is checked\n"
    "first; every error is told in one run, a line each, FILE:LINE:COLUMN: what\n"
    "is wrong, and nothing is written. A SOURCE, READER or FILE given as - is\n"
    "standard input (or, for -o, standard output).\n"
    "\n"
    "  -o, --output=OUTPUT   the new reader (or, with --extract, the file written);\n"
    "                        replaced only when all is done\n"
    "  -r, --reader=READER   the reader to copy (default: the folio beside folio-bind)\n"
    "      --html            make a web page, one HTML file: READER is a page\n"
    "                        (default: folio.html beside folio-bind, or in\n"
    "                        ../share/folio)\n"
    "      --raw             SOURCE is the exact manuscript bytes, not source text\n"
    "      --from=FORMAT     SOURCE is folio (the manuscript source), markdown or\n"
    "                        text (default: markdown for .md and .markdown, text\n"
    "                        for .txt, else folio)\n"
    "      --wrap            wrap lines of a folio SOURCE that are wider than 80\n"
    "                        columns at their blanks instead of refusing them\n"
    "                        (markdown and text are always wrapped)\n"
    "      --kind=KIND       the header line made from markdown or text: file\n"
    "                        (printed or saved; the default), print or title\n"
    "  -c, --check           only check SOURCE; nothing is written\n"
    "  -x, --extract=READER  write the manuscript bytes READER (a reader or a page)\n"
    "                        carries to FILE; never to a terminal (-o - on one)\n"
    "  -s, --source          with --extract: write them back as source text, which\n"
    "                        may go to a terminal\n"
    "      --run             run SOURCE in a reader made in memory, in this terminal;\n"
    "                        COLOUR is the reader's colour scheme (0..18)\n"
    "  -h, --help            this text\n"
    "  -V, --version         the version and the licence\n"
    "\n"
    "Options take their value as --name=VALUE, --name VALUE, -oVALUE or -o VALUE;\n"
    "a long name may be cut to any start of it that fits one option, and -- ends\n"
    "the options.\n"
    "\n"
    "Exit codes: 0 done; 1 errors (a line each on standard error); 2 --extract\n"
    "--source wrote the source, but some places could not be given back (one\n"
    "line each). With --run, the reader's own exit code.\n";
constexpr const char* defaultPageName = "folio.html";

struct Options {
    bool check = false;
    bool raw = false;
    bool asSource = false;  // --extract writes source, not bytes
    bool run = false;
    bool html = false;      // a web page is bound (the one to copy: folio.html)
    std::string colour;     // for --run: the reader's one parameter
    std::string extract;  // the reader to read the manuscript from
    std::string reader;
    std::string source;
    std::string output;
    std::optional<tools::SourceFormat> from;  // --from, else by the source's name
    bool wrap = false;
    std::optional<std::uint8_t> kind;  // --kind: the header line an importer makes
};

using tools::fail;

// The reader beside this program: the folder of /proc/self/exe, or of the
// name it was started by.
std::string defaultReader(const char* argv0, const char* name) {
    std::string self;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) self.assign(buf, static_cast<std::size_t>(n));
    else self = argv0;
    std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + name;
}

// The page to copy: beside this program in a build, or where an install
// puts it, share/folio beside the program's folder.
std::string defaultPage(const char* argv0) {
    std::string beside = defaultReader(argv0, defaultPageName);
    if (access(beside.c_str(), F_OK) == 0) return beside;
    return defaultReader(argv0, "../share/folio/folio.html");
}

[[noreturn]] void printAndExit(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

void refuseTogether(bool first, const char* firstName, bool second, const char* secondName) {
    if (first && second) fail(std::string("folio-bind: ") + firstName + " and " + secondName + " cannot go together; drop one");
}

tools::SourceFormat formatOption(const std::string& word) {
    std::optional<tools::SourceFormat> format = tools::formatNamed(word);
    if (!format) fail("folio-bind: --from takes folio, markdown or text, not " + word);
    return *format;
}

std::uint8_t kindOption(const std::string& word) {
    for (const tools::format::SourceWord& w : tools::format::headerWords) {
        if (w.word == word) return w.byte;
    }
    fail("folio-bind: --kind takes file, print or title, not " + word);
}

// The options that choose what is done, against each other.
void checkCombinations(const Options& o) {
    bool extracting = !o.extract.empty(), output = !o.output.empty();
    refuseTogether(extracting, "--extract", o.check, "--check");
    refuseTogether(extracting, "--extract", o.run, "--run");
    refuseTogether(extracting, "--extract", o.raw, "--raw");
    refuseTogether(extracting, "--extract", o.html, "--html");
    refuseTogether(extracting, "--extract", !o.reader.empty(), "--reader");
    refuseTogether(extracting, "--extract", o.from.has_value(), "--from");
    refuseTogether(extracting, "--extract", o.wrap, "--wrap");
    refuseTogether(extracting, "--extract", o.kind.has_value(), "--kind");
    refuseTogether(o.raw, "--raw", o.from.has_value(), "--from");
    refuseTogether(o.raw, "--raw", o.wrap, "--wrap");
    refuseTogether(o.raw, "--raw", o.kind.has_value(), "--kind");
    refuseTogether(o.run, "--run", o.check, "--check");
    refuseTogether(o.run, "--run", o.html, "--html");
    refuseTogether(o.run, "--run", output, "-o");
    refuseTogether(o.check, "--check", output, "-o");
    refuseTogether(o.check, "--check", !o.reader.empty(), "--reader");
    if (o.asSource && !extracting) fail("folio-bind: --source goes with --extract READER: add it, or drop --source");
}

// SOURCE, and with --run the reader's one parameter, passed on as it
// stands: the reader tells a bad one.
void takeOperands(Options& o, const std::vector<std::string>& operands) {
    std::size_t most = o.run ? 2 : 1;
    if (!o.extract.empty() && !operands.empty())
        fail("folio-bind: --extract reads only its READER: drop " + operands[0]);
    if (operands.size() > most)
        fail(o.run ? "folio-bind: --run takes a SOURCE and at most a COLOUR: " + operands[2] + " is one too many"
                   : "folio-bind: more than one source (" + operands[0] + ", " + operands[1] + "): bind one at a time");
    if (!operands.empty()) o.source = operands[0];
    if (operands.size() > 1) o.colour = operands[1];
}

Options parse(int argc, char** argv) {
    tools::CommandLine line = tools::readCommandLine(argc, argv, optionTable, "folio-bind");
    Options o;
    for (const tools::GivenOption& given : line.options) {
        const std::string& v = given.value;
        switch (given.id) {
            case optHelp: printAndExit(helpText);
            case optVersion: printAndExit(tools::versionText("folio-bind"));
            case optOutput: o.output = v; break;
            case optReader: o.reader = v; break;
            case optHtml: o.html = true; break;
            case optRaw: o.raw = true; break;
            case optFrom: o.from = formatOption(v); break;
            case optWrap: o.wrap = true; break;
            case optKind: o.kind = kindOption(v); break;
            case optCheck: o.check = true; break;
            case optExtract: o.extract = v; break;
            case optSource: o.asSource = true; break;
            case optRun: o.run = true; break;
        }
    }
    if (!line.error.empty()) fail("folio-bind: " + line.error);
    checkCombinations(o);
    takeOperands(o, line.operands);
    if (o.extract.empty() && o.source.empty())
        fail("folio-bind: no source given: name the manuscript, as in folio-bind hello.folio -o hello");
    if (!o.check && !o.run && o.output.empty()) fail("folio-bind: no output given: add -o FILE");
    return o;
}

// The reader or page copied by default must be there as a file; a folder of
// that name (the sources' own folder, say) is no reader.
void requireDefault(const std::string& path, bool page) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        fail(page ? "folio-bind: no page beside folio-bind (folio.html); name one with --reader"
                  : "folio-bind: no reader beside folio-bind; name one with --reader");
}

std::size_t findBlock(const tools::Input& reader, const std::string& program) {
    tools::BlockSearch b = tools::findManuscriptBlock(program);
    if (!b.ok) fail(reader.path + ": " + b.error);
    return b.offset;
}

// The program a reader or a page carries its block in (tools/page/page.hpp).
tools::Carried carriedProgram(const tools::Input& file) {
    tools::Carried c = tools::carriedProgram(file.bytes);
    if (!c.ok) fail(file.path + ": " + c.error);
    return c;
}

// The warnings and errors of a compile, one line each on standard error, in
// the order of their places; an error ends the run with exit code 1.
void report(const tools::CompileResult& r) {
    for (const std::string& w : r.warnings) std::fprintf(stderr, "%s\n", tools::printableText(w).c_str());
    if (r.ok) return;
    for (std::size_t k = 0; k + 1 < r.errors.size(); ++k) std::fprintf(stderr, "%s\n", tools::printableText(r.errors[k]).c_str());
    fail(r.errors.back());
}

// --extract: the bytes a reader carries, or with --source the manuscript as
// source; a place the source cannot give back is one line each, and exit
// code 2 says that the source was written all the same.
int extractCommand(const Options& o) {
    // The bytes may hold ESC sequences a terminal would act on; the source
    // gives every byte as its code page 437 character (ESC as U+2190), so
    // it may go there.
    if (!o.asSource)
        tools::refuseTerminalOutput(o.output, "a manuscript's bytes",
                                    "add -o FILE, send them to a pipe, or add --source for its source text");
    tools::Input reader = tools::readInput(o.extract, tools::maxReaderBytes, "reader");
    std::string program = carriedProgram(reader).program;
    tools::CompileResult text = tools::extractManuscript(program, findBlock(reader, program), reader.path);
    if (!text.ok) fail(text.errors.front());
    if (!o.asSource) {
        tools::writeOutput(o.output, text.text, tools::OutputKind::data, {&reader});
        return 0;
    }
    tools::DecompileResult source = tools::decompileManuscript(text.text, o.output == "-" ? "standard output" : o.output);
    tools::writeOutput(o.output, source.source, tools::OutputKind::data, {&reader});
    for (const std::string& place : source.places) std::fprintf(stderr, "%s\n", tools::printableText(place).c_str());
    return source.places.empty() ? 0 : 2;
}

// The author's source, gzipped or not (Debian installs its documents as
// README.md.gz): a gzip stream is taken whole, inflated to at most what a
// source may hold, and its messages name the file as given.
tools::Input readSource(const std::string& path) {
    tools::Input source = tools::readInput(path, tools::maxSourceBytes, "source");
    if (!tools::looksGzipped(source.bytes)) return source;
    std::string text;
    if (!tools::gunzipped(source.bytes, tools::maxSourceBytes, text))
        fail("folio-bind: " + source.path + ": gzip data that is damaged, cut short, or larger than " + std::to_string(tools::maxSourceBytes) +
             " bytes inflated, more than any source can be");
    source.bytes = std::move(text);
    return source;
}

// Binds the source into the reader (--reader, or the one beside this
// program), then runs it (--run) or writes it (-o).
int bindCommand(const Options& o, const char* argv0) {
    tools::Input source = readSource(o.source);
    tools::SourceFormat format = o.from ? *o.from : tools::formatOfName(o.source);
    if (o.kind && format == tools::SourceFormat::folio)
        fail("folio-bind: --kind is for markdown and text; a folio source names its own header line (%print, %file, %title)");
    tools::ImportOptions options;
    options.wrap = o.wrap;
    if (o.kind) options.kind = *o.kind;
    tools::CompileResult text = o.raw ? tools::checkRawManuscript(source.bytes, source.path)
                                      : tools::compileSource(source.bytes, source.path, format, options);
    report(text);
    if (o.check) return 0;
    std::string readerPath = !o.reader.empty() ? o.reader : o.html ? defaultPage(argv0) : defaultReader(argv0, defaultReaderName);
    if (o.reader.empty()) requireDefault(readerPath, o.html);
    tools::Input reader = tools::readInput(readerPath, tools::maxReaderBytes, "reader");
    tools::Carried carried = carriedProgram(reader);
    if (carried.page != o.html) fail(reader.path + (o.html ? ": not a page; --html binds a page" : ": a page; bind it with --html"));
    std::string program = tools::bindManuscript(carried.program, findBlock(reader, carried.program), text.text);
    std::string bound = tools::withProgram(reader.bytes, carried, program);
    if (o.run) {
        std::vector<std::string> arguments = {defaultReaderName};
        if (!o.colour.empty()) arguments.push_back(o.colour);
        fail("folio-bind: " + tools::runFromMemory(bound, arguments));
    }
    tools::writeOutput(o.output, bound, o.html ? tools::OutputKind::data : tools::OutputKind::program, {&source, &reader});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tools::toolName = "folio-bind";
    // Nothing may end the run but one line: not even running out of memory.
    try {
        Options o = parse(argc, argv);
        return o.extract.empty() ? bindCommand(o, argv[0]) : extractCommand(o);
    } catch (const std::exception& e) {
        fail(std::string("folio-bind: ") + e.what());
    } catch (...) {
        fail("folio-bind: an unexpected error");
    }
}
