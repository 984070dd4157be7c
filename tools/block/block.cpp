// The manuscript block in a built reader: found by the program's structure
// (an ELF section, a WebAssembly data segment, the end of a DOS program's
// data), replaced, and read back. A reader is outside input, so nothing here trusts
// an offset or a length before it has been checked against the file.
#include <cstdint>
#include <string>

#include "tools/block/elf.hpp"
#include "tools/block/mz.hpp"
#include "tools/block/wasm.hpp"
#include "tools/compiler/compiler.hpp"
#include "tools/compiler/format.hpp"

namespace tools {
namespace {

using format::blockSignature;
using viewer::lengthOffset;
using viewer::textOffset;
constexpr char blank = ' ';

constexpr const char* msgNoBlock = "no manuscript block: this is not a built reader";
constexpr const char* msgCutBlock = "the manuscript block is cut short";
constexpr const char* msgBadLength = "the manuscript block is damaged: its length is outside 2..20000";
constexpr const char* msgBadSignature = "the manuscript block is damaged: it does not start with FOLIO-MANUSCRIPT";
constexpr const char* msgNotBlank = "the manuscript block is damaged: its text is not followed by blanks";
constexpr const char* msgSectionSize = "the manuscript section is not one block of 20018 bytes";
constexpr const char* msgNotInData = "the manuscript block is not in the program's data segment";
constexpr std::size_t mzParagraph = 16;
constexpr std::size_t maxSegment = 0x10000;  // what 16-bit offsets reach from the segment's start

std::size_t lengthAt(std::string_view executable, std::size_t offset) {
    std::size_t p = offset + lengthOffset;  // little-endian, as the PC stores words
    return static_cast<std::uint8_t>(executable[p]) | (static_cast<std::uint8_t>(executable[p + 1]) << 8);
}

// What is wrong with the block at `offset`, or nullptr when it is whole:
// the signature, a length in range, and blanks from the end of the text to
// the end of the block, as the compiler and the binder leave it.
const char* blockDamage(std::string_view executable, std::size_t offset) {
    if (offset > executable.size() || executable.size() - offset < viewer::manuscriptBlockSize) return msgCutBlock;
    if (executable.substr(offset, blockSignature.size()) != blockSignature) return msgBadSignature;
    std::size_t length = lengthAt(executable, offset);
    if (length < 2 || length > viewer::manuscriptCapacity) return msgBadLength;
    std::string_view rest = executable.substr(offset + textOffset + length - 1, viewer::manuscriptCapacity - (length - 1));
    if (rest.find_first_not_of(blank) != std::string_view::npos) return msgNotBlank;
    return nullptr;
}

BlockSearch found(std::size_t offset) { return BlockSearch{true, offset, {}}; }
BlockSearch refused(std::string error) { return BlockSearch{false, 0, std::move(error)}; }

// An ELF program: the block is its section, whatever text it holds.
BlockSearch blockInElf(std::string_view executable) {
    ElfSection s = findElfSection(executable, viewer::manuscriptSection);
    if (!s.found) return refused(s.error.rfind("no section", 0) == 0 ? msgNoBlock : s.error);
    if (s.size != viewer::manuscriptBlockSize) return refused(msgSectionSize);
    if (executable.substr(s.offset, blockSignature.size()) != blockSignature) return refused(msgBadSignature);
    return found(s.offset);
}

// A DOS program: the block is the last of the data the header places in
// memory, as the build lays it out: inside the load image, in the data
// segment (SS), and ending the image but for the padding to a paragraph.
// So a signature quoted in the text is never the block: a block starting
// there would end past the image.
BlockSearch blockInMz(std::string_view executable) {
    MzImage image = mzLoadImage(executable);
    if (!image.ok) return refused(image.error);
    std::string_view loaded = executable.substr(0, image.end);
    for (std::size_t pad = 0; pad < mzParagraph; ++pad) {
        if (image.end - image.begin < viewer::manuscriptBlockSize + pad) break;
        std::size_t at = image.end - viewer::manuscriptBlockSize - pad;
        if (loaded.substr(at, blockSignature.size()) != blockSignature) continue;
        if (at < image.data || at + viewer::manuscriptBlockSize - image.data > maxSegment) return refused(msgNotInData);
        if (const char* damage = blockDamage(loaded, at)) return refused(damage);
        return found(at);
    }
    bool quoted = loaded.find(blockSignature, image.begin) != std::string_view::npos;
    return refused(quoted ? msgBadSignature : msgNoBlock);
}

}  // namespace

BlockSearch findManuscriptBlock(std::string_view executable) {
    if (isWasm(executable)) return blockInWasm(executable);
    if (isElf(executable)) return blockInElf(executable);
    if (isMz(executable)) return blockInMz(executable);
    return refused(msgNoBlock);
}

std::string bindManuscript(std::string_view executable, std::size_t offset, std::string_view text) {
    std::string out(executable);
    std::size_t length = text.size() + 1;
    std::size_t p = offset + lengthOffset;
    out[p] = static_cast<char>(length & 0xFF);
    out[p + 1] = static_cast<char>(length >> 8);
    out.replace(offset + textOffset, viewer::manuscriptCapacity, viewer::manuscriptCapacity, blank);
    out.replace(offset + textOffset, text.size(), text);
    return out;
}

CompileResult extractManuscript(std::string_view executable, std::size_t offset, std::string_view fileName) {
    std::size_t length = lengthAt(executable, offset);
    if (length < 2 || length > viewer::manuscriptCapacity) {
        return CompileResult{false, {}, {std::string(fileName) + ": " + msgBadLength}, {}};
    }
    return CompileResult{true, std::string(executable.substr(offset + textOffset, length - 1)), {}, {}};
}

}  // namespace tools
