// The importers on arbitrary documents, Markdown and plain text alike:
// either a manuscript that keeps every rule of the format (checked from the
// rules, fuzz/manuscript_rules.hpp) and whose source comes back out of it
// compiling to the same bytes, or a list of errors in the order of their
// places; every warning one line with its place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "error_line.hpp"
#include "manuscript_rules.hpp"
#include "tools/decompiler/decompiler.hpp"
#include "tools/import/import.hpp"

namespace {

[[noreturn]] void report(const char* which, const std::string& what) {
    std::fprintf(stderr, "folio importer check failed: %s: %s\n", which, what.c_str());
    std::abort();
}

void check(std::string_view document, tools::SourceFormat format, std::string_view fileName, const char* which) {
    tools::CompileResult r = tools::compileSource(document, fileName, format);
    for (const std::string& w : r.warnings) {
        bool more = w.rfind("and ", 0) == 0 && &w == &r.warnings.back();
        if (!more && (!fuzzing::isOneErrorLine(w, fileName) || w.find(": warning: ") == std::string::npos))
            report(which, "a warning is not one line with its place: [" + w + "]");
    }
    if (!r.ok) return fuzzing::checkErrorList(r.errors, fileName, [&](const std::string& what) { report(which, what); });
    std::string broken = fuzzing::violation(r.text);
    if (!broken.empty()) report(which, "made a manuscript with " + broken);
    tools::DecompileResult back = tools::decompileManuscript(r.text, "back.folio");
    if (!back.places.empty()) report(which, "its source back out has places: " + back.places.front());
    tools::CompileResult again = tools::compileManuscript(back.source, "back.folio");
    if (!again.ok || again.text != r.text) report(which, "its source back out does not compile to the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view document(reinterpret_cast<const char*>(data), size);
    check(document, tools::SourceFormat::markdown, "fuzz.md", "importMarkdown");
    check(document, tools::SourceFormat::text, "fuzz.txt", "importText");
    return 0;
}
