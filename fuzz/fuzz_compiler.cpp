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
#include "tools/compiler.hpp"
#include "viewer/manuscript.hpp"

namespace {

constexpr std::string_view fileName = "fuzz.folio";

using viewer::isDigitByte;
using viewer::isStyleCode;
using viewer::lineEnd;
using viewer::tabByte;
using viewer::tabWidth;

// What breaks the format's rules in a manuscript, or empty.
std::string violation(std::string_view t) {
    if (t.empty() || t.size() > viewer::maxTextLength) return "length outside 1..19999";
    std::size_t body = 0;
    unsigned char kind = static_cast<unsigned char>(t[0]);
    if (viewer::isHeaderKind(kind)) {
        std::size_t end = t.find(static_cast<char>(lineEnd));
        if (end == std::string_view::npos) return "a header line without a line end";
        // Counted leniently: style codes, markers and their digits as nothing.
        unsigned columns = 0;
        bool digitsHidden = false;
        for (std::size_t i = 1; i < end; ++i) {
            auto b = static_cast<unsigned char>(t[i]);
            digitsHidden = b == viewer::pickMarker || (digitsHidden && isDigitByte(b));
            if (!digitsHidden && !isStyleCode(b)) columns += b == tabByte ? tabWidth : 1;
        }
        if (columns > viewer::maxTitleColumns) return "a title wider than 79 columns";
        body = end + 1;
    }
    std::vector<std::size_t> markers;  // positions of the digits after each marker
    std::size_t lineEnds = 0, lines = 0;
    unsigned columns = 0;
    bool lineOpen = false;
    for (std::size_t i = body; i < t.size(); ++i) {
        auto b = static_cast<unsigned char>(t[i]);
        lineOpen = true;
        if (b == lineEnd) {
            ++lineEnds;
            ++lines;
            columns = 0;
            lineOpen = false;
        } else if (b == viewer::pickMarker) {
            markers.push_back(i + 1);
            while (i + 1 < t.size() && isDigitByte(static_cast<unsigned char>(t[i + 1]))) ++i;
        } else if (!isStyleCode(b)) {
            columns += b == tabByte ? tabWidth : 1;
            if (columns > viewer::maxLineColumns) return "a body line wider than 80 columns";
        }
    }
    if (lineOpen) ++lines;
    if (lineEnds > viewer::maxBodyLineEnds) return "more than 6998 body line ends";
    for (std::size_t at : markers) {
        unsigned long n = 0;
        std::size_t k = 0;
        for (; k < viewer::countedMarkerDigits && at + k < t.size() && isDigitByte(static_cast<unsigned char>(t[at + k])); ++k)
            n = n * 10 + static_cast<unsigned long>(t[at + k] - '0');
        if (k == 0 || n < 1 || n > lines) return "a marker that names no body line";
    }
    return "";
}

[[noreturn]] void report(const char* what, const std::string& detail) {
    std::fprintf(stderr, "folio compiler check failed: %s: %s\n", what, detail.c_str());
    std::abort();
}

void checkResult(const tools::CompileResult& r, const char* which) {
    if (r.ok) {
        std::string v = violation(r.text);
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
