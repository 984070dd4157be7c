// The way back from manuscript bytes to source, on arbitrary input taken
// two ways. As source: whatever the compiler accepts, decompiled and
// compiled again, gives the same bytes with no place reported. As raw
// manuscript bytes: the source is written, every place is one line naming
// the file, line and column, and the round trip holds exactly when no place
// is reported; a manuscript the raw check accepts reports at most the line
// end the compiler adds after an open last line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "error_line.hpp"
#include "tools/compiler/compiler.hpp"
#include "tools/decompiler/decompiler.hpp"
#include "viewer/manuscript.hpp"

namespace {

constexpr std::string_view fileName = "fuzz.folio";

[[noreturn]] void report(const char* what, std::string_view bytes, const tools::DecompileResult& d) {
    std::fprintf(stderr, "folio decompiler check failed: %s\n--- source (%zu bytes) ---\n%s\n--- places ---\n", what,
                 bytes.size(), d.source.c_str());
    for (const std::string& p : d.places) std::fprintf(stderr, "%s\n", p.c_str());
    std::abort();
}

// Decompiles `text` and compiles the source again: true when the same bytes
// come back.
bool roundTrip(std::string_view text, tools::DecompileResult& d) {
    d = tools::decompileManuscript(text, fileName);
    tools::CompileResult back = tools::compileManuscript(d.source, fileName);
    return back.ok && back.text == text;
}

void fromSource(std::string_view bytes) {
    tools::CompileResult text = tools::compileManuscript(bytes, fileName);
    if (!text.ok) return;
    tools::DecompileResult d;
    if (!roundTrip(text.text, d)) report("a compiled manuscript did not come back", bytes, d);
    if (!d.places.empty()) report("a compiled manuscript reported places", bytes, d);
}

void fromRawBytes(std::string_view bytes) {
    if (bytes.size() > viewer::maxTextLength) bytes = bytes.substr(0, viewer::maxTextLength);
    tools::DecompileResult d;
    bool same = roundTrip(bytes, d);
    for (const std::string& p : d.places) {
        if (!fuzzing::isOneErrorLine(p, fileName)) report("a place is not one line with file, line and column", bytes, d);
    }
    if (same != d.places.empty()) report(same ? "places reported, yet the bytes came back" : "no place reported, yet the bytes did not come back", bytes, d);
    bool openEnd = !bytes.empty() && static_cast<std::uint8_t>(bytes.back()) != viewer::lineEnd;
    if (tools::checkRawManuscript(bytes, fileName).ok && d.places.size() > (openEnd ? 1u : 0u))
        report("a manuscript within the rules reported places", bytes, d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fromSource(bytes);
    fromRawBytes(bytes);
    return 0;
}
