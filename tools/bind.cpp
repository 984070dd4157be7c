// folio-bind: makes a reader that carries a given manuscript, by copying a
// built reader and replacing its manuscript block. No compiler toolchain is
// needed. Every error is one line on standard error and exit code 1; the
// output is written to a temporary file beside it and renamed into place
// only when everything has succeeded, so a failed or interrupted run
// creates or changes nothing (tools/bind_files.hpp).
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler.hpp"
#include "tools/decompiler.hpp"
#include "tools/bind_files.hpp"
#include "tools/page.hpp"
#include "tools/preview.hpp"

#ifndef FOLIO_VERSION
#define FOLIO_VERSION "unknown"
#endif

namespace {

constexpr const char* usageText =
    "usage: folio-bind [--raw] [--html] [--reader READER] SOURCE -o OUTPUT | folio-bind --check [--raw] SOURCE"
    " | folio-bind --extract READER [--source] -o FILE | folio-bind --run [--raw] [--reader READER] SOURCE [COLOUR]";
constexpr const char* defaultReaderName = "folio";
// Whoever adds an option adds it here and to the manual page (doc/folio-bind.1).
constexpr const char* helpText =
    "usage: folio-bind [--raw] [--html] [--reader READER] SOURCE -o OUTPUT\n"
    "       folio-bind --check [--raw] SOURCE\n"
    "       folio-bind --extract READER [--source] -o FILE\n"
    "       folio-bind --run [--raw] [--reader READER] SOURCE [COLOUR]\n"
    "\n"
    "Makes a reader that carries the manuscript SOURCE: a copy of a built reader\n"
    "with its manuscript replaced. Every rule of the manuscript format is checked\n"
    "first; an error is one line FILE:LINE:COLUMN: what is wrong, and nothing is\n"
    "written.\n"
    "\n"
    "  -o OUTPUT          the new reader (or, with --extract, the file written);\n"
    "                     replaced only when all is done\n"
    "  --reader READER    the reader to copy (default: the folio beside folio-bind)\n"
    "  --html             make a web page, one HTML file: READER is a page\n"
    "                     (default: folio.html beside folio-bind, or in\n"
    "                     ../share/folio)\n"
    "  --raw              SOURCE is the exact manuscript bytes, not source text\n"
    "  --check            only check SOURCE; nothing is written\n"
    "  --extract READER   write the manuscript bytes READER (a reader or a page)\n"
    "                     carries to FILE\n"
    "  --source           with --extract: write them back as source text\n"
    "  --run              run SOURCE in a reader made in memory, in this terminal;\n"
    "                     COLOUR is the reader's colour scheme (0..18)\n"
    "  --help             this text\n"
    "  --version          the version\n"
    "\n"
    "Exit codes: 0 done; 1 an error (one line on standard error); 2 --extract\n"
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

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(std::string("folio-bind: ") + argv[i] + " needs a value; " + usageText);
            return argv[++i];
        };
        if (a == "--help" || a == "--version") {
            if (a == "--help") std::fputs(helpText, stdout);
            else std::printf("folio-bind %s\n", FOLIO_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (a == "--check") o.check = true;
        else if (a == "--raw") o.raw = true;
        else if (a == "--source") o.asSource = true;
        else if (a == "--run") o.run = true;
        else if (a == "--html") o.html = true;
        else if (a == "--reader") o.reader = value();
        else if (a == "--extract") o.extract = value();
        else if (a == "-o") o.output = value();
        // The reader's own parameter, passed on as it stands: the reader
        // tells a bad one.
        else if (o.run && !o.source.empty() && o.colour.empty()) o.colour = a;
        else if (a.size() > 1 && a[0] == '-') fail("folio-bind: unknown option " + std::string(a) + "; " + usageText);
        else if (o.source.empty()) o.source = a;
        else fail(std::string("folio-bind: more than one source; ") + usageText);
    }
    bool extracting = !o.extract.empty();
    if (extracting && (o.check || o.raw || o.run || !o.source.empty() || !o.reader.empty() || o.output.empty()))
        fail(usageText);
    if (o.asSource && !extracting) fail(usageText);
    if (o.run && (o.check || o.html || !o.output.empty())) fail(usageText);
    if (o.html && extracting) fail(usageText);
    if (!extracting && o.source.empty()) fail(usageText);
    if (!extracting && !o.check && !o.run && o.output.empty()) fail(usageText);
    if (o.check && (!o.output.empty() || !o.reader.empty())) fail(usageText);
    return o;
}

std::size_t findBlock(const tools::Input& reader, const std::string& program) {
    tools::BlockSearch b = tools::findManuscriptBlock(program);
    if (!b.ok) fail(reader.path + ": " + b.error);
    return b.offset;
}

// The program a reader or a page carries its block in (tools/page.hpp).
tools::Carried carriedProgram(const tools::Input& file) {
    tools::Carried c = tools::carriedProgram(file.bytes);
    if (!c.ok) fail(file.path + ": " + c.error);
    return c;
}

// --extract: the bytes a reader carries, or with --source the manuscript as
// source; a place the source cannot give back is one line each, and exit
// code 2 says that the source was written all the same.
int extractCommand(const Options& o) {
    tools::Input reader = tools::readInput(o.extract, tools::maxReaderBytes, "reader");
    std::string program = carriedProgram(reader).program;
    tools::CompileResult text = tools::extractManuscript(program, findBlock(reader, program), o.extract);
    if (!text.ok) fail(text.error);
    if (!o.asSource) {
        tools::writeOutput(o.output, text.text, tools::OutputKind::data, {&reader});
        return 0;
    }
    tools::DecompileResult source = tools::decompileManuscript(text.text, o.output);
    tools::writeOutput(o.output, source.source, tools::OutputKind::data, {&reader});
    for (const std::string& place : source.places) std::fprintf(stderr, "%s\n", tools::printableText(place).c_str());
    return source.places.empty() ? 0 : 2;
}

// Binds the source into the reader (--reader, or the one beside this
// program), then runs it (--run) or writes it (-o).
int bindCommand(const Options& o, const char* argv0) {
    tools::Input source = tools::readInput(o.source, tools::maxSourceBytes, "source");
    tools::CompileResult text =
        o.raw ? tools::checkRawManuscript(source.bytes, o.source) : tools::compileManuscript(source.bytes, o.source);
    if (!text.ok) fail(text.error);
    if (o.check) return 0;
    std::string readerPath = !o.reader.empty() ? o.reader : o.html ? defaultPage(argv0) : defaultReader(argv0, defaultReaderName);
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
