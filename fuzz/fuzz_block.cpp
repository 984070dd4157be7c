// The binder's search for the manuscript block on arbitrary files: ELF and
// MZ headers that lie about counts, offsets and sizes, and signatures
// anywhere. Whatever the bytes, the search reads nothing outside the file,
// a block it finds lies whole inside it (inside the load image of a DOS
// program) and starts with the signature, and binding a text there and
// searching again finds the same place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/block/elf.hpp"
#include "tools/block/mz.hpp"
#include "tools/compiler/compiler.hpp"
#include "viewer/manuscript.hpp"

namespace {

[[noreturn]] void report(const char* what) {
    std::fprintf(stderr, "folio block check failed: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view file(reinterpret_cast<const char*>(data), size);
    tools::ElfSection s = tools::findElfSection(file, viewer::manuscriptSection);
    if (s.found && (s.size == 0 || s.offset > size || s.size > size - s.offset)) report("a section outside the file");
    if (!s.found && s.error.empty()) report("no section and no reason");

    tools::BlockSearch b = tools::findManuscriptBlock(file);
    if (!b.ok) {
        if (b.error.empty()) report("no block and no reason");
        return 0;
    }
    if (b.offset > size || size - b.offset < viewer::manuscriptBlockSize) report("a block outside the file");
    if (file.substr(b.offset, viewer::signatureLength) != std::string_view(viewer::manuscriptSignature, viewer::signatureLength)) report("a block without its signature");
    std::string bound = tools::bindManuscript(file, b.offset, "x\r");
    if (bound.size() != size) report("binding changed the size");
    if (tools::extractManuscript(bound, b.offset, "f").text != "x\r") report("the bound text does not come back");
    if (tools::isMz(file)) {
        tools::MzImage image = tools::mzLoadImage(file);
        if (!image.ok || b.offset < image.data || b.offset + viewer::manuscriptBlockSize > image.end)
            report("a block outside the DOS program's data");
    }
    tools::BlockSearch again = tools::findManuscriptBlock(bound);
    if (!again.ok || again.offset != b.offset) report("the bound block is found elsewhere");
    return 0;
}
