// The manuscript compiler on arbitrary source bytes, and the raw check on
// arbitrary manuscript bytes: either a manuscript that keeps every rule of
// the format (checked here on its own, from the rules) or a list of error
// lines, each naming the file, line and column, in the order of their
// places, with no character in them that a terminal would act on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "error_line.hpp"
#include "manuscript_rules.hpp"
#include "tools/compiler/compiler.hpp"
#include "viewer/manuscript.hpp"

namespace {

constexpr std::string_view fileName = "fuzz.folio";

[[noreturn]] void report(const char* what, const std::string& detail) {
    std::fprintf(stderr, "folio compiler check failed: %s: %s\n", what, detail.c_str());
    std::abort();
}

void checkResult(const tools::CompileResult& r, const char* which) {
    if (r.ok) {
        std::string v = fuzzing::violation(r.text);
        if (!v.empty()) report(which, "accepted a manuscript with " + v);
        tools::CompileResult again = tools::checkRawManuscript(r.text, fileName);
        if (!again.ok) report(which, "its own output fails the raw check: " + again.errors.front());
    } else {
        fuzzing::checkErrorList(r.errors, fileName, [&](const std::string& what) { report(which, what); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkResult(tools::compileManuscript(bytes, fileName), "compileManuscript");
    checkResult(tools::checkRawManuscript(bytes, fileName), "checkRawManuscript");
    return 0;
}
