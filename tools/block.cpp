// The manuscript block in a built reader: found by the program's structure,
// replaced, and read back. A reader is outside input, so nothing here trusts
// an offset or a length before it has been checked against the file.
#include <cstdint>
#include <string>

#include "tools/compiler.hpp"
#include "tools/elf.hpp"
#include "tools/format.hpp"
#include "tools/wasm.hpp"

namespace tools {
namespace {

using format::blockSignature;
using viewer::lengthOffset;
using viewer::textOffset;
constexpr char blank = ' ';

constexpr const char* msgNoBlock = "no manuscript block: this is not a built reader";
constexpr const char* msgTwoBlocks = "more than one manuscript block; the block cannot be told apart";
constexpr const char* msgCutBlock = "the manuscript block is cut short";
constexpr const char* msgBadLength = "the manuscript block is damaged: its length is outside 2..20000";
constexpr const char* msgBadSignature = "the manuscript block is damaged: it does not start with FOLIO-MANUSCRIPT";
constexpr const char* msgNotBlank = "the manuscript block is damaged: its text is not followed by blanks";
constexpr const char* msgSectionSize = "the manuscript section is not one block of 20018 bytes";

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

// Any other program: the one place where a whole block stands. A text that
// quotes the signature is no block, since what follows it is no length and
// blanks; a damaged block is refused, never taken for one of its quotes.
BlockSearch blockByContent(std::string_view executable) {
    const char* firstDamage = nullptr;
    std::size_t count = 0, offset = 0;
    for (std::size_t at = executable.find(blockSignature); at != std::string_view::npos;
         at = executable.find(blockSignature, at + 1)) {
        const char* damage = blockDamage(executable, at);
        if (!damage) {
            ++count;
            offset = at;
        } else if (!firstDamage) {
            firstDamage = damage;
        }
    }
    if (count == 1) return found(offset);
    if (count > 1) return refused(msgTwoBlocks);
    return refused(firstDamage ? firstDamage : msgNoBlock);
}

}  // namespace

BlockSearch findManuscriptBlock(std::string_view executable) {
    if (isWasm(executable)) return blockInWasm(executable);
    return isElf(executable) ? blockInElf(executable) : blockByContent(executable);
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
