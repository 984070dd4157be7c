// folio-bind: makes a reader that carries a given manuscript, by copying a
// built reader and replacing its manuscript block. No compiler toolchain is
// needed. Every error is one line on standard error and exit code 1; the
// output is written to a temporary file beside it and renamed into place
// only when everything has succeeded, so a failed run creates or changes
// nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler.hpp"
#include "tools/decompiler.hpp"
#include "tools/preview.hpp"

namespace {

constexpr const char* usageText =
    "usage: folio-bind [--raw] [--reader READER] SOURCE -o OUTPUT | folio-bind --check [--raw] SOURCE"
    " | folio-bind --extract READER [--source] -o FILE | folio-bind --run [--raw] [--reader READER] SOURCE [COLOUR]";
constexpr const char* defaultReaderName = "folio";

struct Options {
    bool check = false;
    bool raw = false;
    bool asSource = false;  // --extract writes source, not bytes
    bool run = false;
    std::string colour;     // for --run: the reader's one parameter
    std::string extract;  // the reader to read the manuscript from
    std::string reader;
    std::string source;
    std::string output;
};

[[noreturn]] void fail(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(1);
}

std::string systemError(const std::string& what, const std::string& path) {
    return "folio-bind: " + what + " " + path + ": " + std::strerror(errno);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(systemError("cannot read", path));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail(systemError("cannot read", path));
    return bytes;
}

// Writes the bytes to a temporary file in the output's folder, gives it the
// mode, and renames it over the output.
void writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) fail(systemError("cannot write", path));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == bytes.size() && fchmod(fd, mode) == 0;
    int savedErrno = errno;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return;
    savedErrno = errno ? errno : savedErrno;
    unlink(temp.c_str());
    errno = savedErrno;
    fail(systemError("cannot write", path));
}

mode_t currentUmask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

// The reader beside this program: the folder of /proc/self/exe, or of the
// name it was started by.
std::string defaultReader(const char* argv0) {
    std::string self;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) self.assign(buf, static_cast<std::size_t>(n));
    else self = argv0;
    std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + defaultReaderName;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(std::string("folio-bind: ") + argv[i] + " needs a value; " + usageText);
            return argv[++i];
        };
        if (a == "--check") o.check = true;
        else if (a == "--raw") o.raw = true;
        else if (a == "--source") o.asSource = true;
        else if (a == "--run") o.run = true;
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
    if (o.run && (o.check || !o.output.empty())) fail(usageText);
    if (!extracting && o.source.empty()) fail(usageText);
    if (!extracting && !o.check && !o.run && o.output.empty()) fail(usageText);
    if (o.check && (!o.output.empty() || !o.reader.empty())) fail(usageText);
    return o;
}

tools::BlockSearch findBlock(const std::string& path, const std::string& bytes) {
    tools::BlockSearch b = tools::findManuscriptBlock(bytes);
    if (!b.ok) fail(path + ": " + b.error);
    return b;
}

// --extract: the bytes a reader carries, or with --source the manuscript as
// source; a place the source cannot give back is one line each, and exit
// code 2 says that the source was written all the same.
int extractCommand(const Options& o) {
    std::string reader = readFile(o.extract);
    tools::CompileResult text = tools::extractManuscript(reader, findBlock(o.extract, reader).offset, o.extract);
    if (!text.ok) fail(text.error);
    if (!o.asSource) {
        writeFileAtomically(o.output, text.text, 0666 & ~currentUmask());
        return 0;
    }
    tools::DecompileResult source = tools::decompileManuscript(text.text, o.output);
    writeFileAtomically(o.output, source.source, 0666 & ~currentUmask());
    for (const std::string& place : source.places) std::fprintf(stderr, "%s\n", place.c_str());
    return source.places.empty() ? 0 : 2;
}

tools::CompileResult compiledSource(const Options& o) {
    std::string source = readFile(o.source);
    tools::CompileResult text =
        o.raw ? tools::checkRawManuscript(source, o.source) : tools::compileManuscript(source, o.source);
    if (!text.ok) fail(text.error);
    return text;
}

// The reader to copy, with the manuscript bound into it.
std::string boundReader(const Options& o, const char* argv0, const std::string& text, std::string& readerPath) {
    readerPath = o.reader.empty() ? defaultReader(argv0) : o.reader;
    std::string reader = readFile(readerPath);
    return tools::bindManuscript(reader, findBlock(readerPath, reader).offset, text);
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    if (!o.extract.empty()) return extractCommand(o);

    tools::CompileResult text = compiledSource(o);
    if (o.check) return 0;

    std::string readerPath;
    std::string bound = boundReader(o, argv[0], text.text, readerPath);
    if (o.run) {
        std::vector<std::string> arguments = {defaultReaderName};
        if (!o.colour.empty()) arguments.push_back(o.colour);
        fail("folio-bind: " + tools::runFromMemory(bound, arguments));
    }
    struct stat st {};
    mode_t mode = stat(readerPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0777 & ~currentUmask());
    // The run bit for everyone who may read the program.
    mode |= S_IXUSR | ((mode & S_IRGRP) ? S_IXGRP : 0) | ((mode & S_IROTH) ? S_IXOTH : 0);
    writeFileAtomically(o.output, bound, mode);
    return 0;
}
