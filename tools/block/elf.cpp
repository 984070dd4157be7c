/*
 * Turns a section name into the offset and size of that section's bytes in an ELF file.
 * findElfSection takes the class and byte order from the leading bytes, which choose a Layout of
 * field positions and set up a Reader; the header fields and names then come through that Reader,
 * which gives an empty optional when a read would leave the file. The section count and the name
 * table are settled before the headers are walked, since each name is looked up in that table. The
 * result is marked found only after the section's own range has been checked.
 */
#include "tools/block/elf.hpp"

#include <optional>

namespace tools {
namespace {

// Two literals, because E is a hex digit and would be taken into the \x escape if it followed
// directly.
constexpr std::string_view elfMagic = "\x7F" "ELF";
constexpr std::uint8_t classElf32 = 1, classElf64 = 2;
constexpr std::uint8_t dataLittle = 1, dataBig = 2;
constexpr std::uint32_t sectionNoBits = 8;      // SHT_NOBITS: memory only, no bytes in the file
constexpr std::uint16_t sectionIndexEscape = 0xFFFF;  // SHN_XINDEX: the index is in section 0

constexpr const char* msgCut = "the ELF headers are cut short or point outside the file";
constexpr const char* msgBadClass = "an ELF file of a class or byte order not known here";
// blockInElf recognises a missing section by the first words of this text, so a change here must
// be made there too.
constexpr const char* msgNoSection = "no section ";
constexpr const char* msgTwoSections = "more than one section ";
constexpr const char* msgNoBytes = "holds no bytes in the file";

// Where the fields of the two classes lie: the file header, then one
// section header.
struct Layout {
    std::size_t shoff, shoffSize, shentsize, shnum, shstrndx;
    std::size_t entryMin;  // the least size of a section header
    std::size_t name, type, offset, size, link, wordSize;
};
constexpr Layout elf32 = {0x20, 4, 0x2E, 0x30, 0x32, 0x28, 0x00, 0x04, 0x10, 0x14, 0x18, 4};
constexpr Layout elf64 = {0x28, 8, 0x3A, 0x3C, 0x3E, 0x40, 0x00, 0x04, 0x18, 0x20, 0x28, 8};

// Reads the file's numbers in its own byte order, each one checked to lie
// inside the file.
class Reader {
public:
    Reader(std::string_view file, bool big) : file_(file), big_(big) {}

    std::optional<std::uint64_t> number(std::uint64_t at, std::size_t width) const {
        if (at > file_.size() || width > file_.size() - at) return std::nullopt;
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < width; ++k) {
            // The most significant byte is taken first in either order: the little-endian bytes 34
            // 12 are read from the back, 12 then 34, and give 0x1234.
            auto b = static_cast<std::uint8_t>(file_[at + (big_ ? k : width - 1 - k)]);
            v = (v << 8) | b;
        }
        return v;
    }

    // A section's name: the NUL-ended text at `at` in the string table.
    std::optional<std::string_view> text(std::uint64_t tableOffset, std::uint64_t tableSize, std::uint64_t at) const {
        if (tableOffset > file_.size() || tableSize > file_.size() - tableOffset || at >= tableSize) return std::nullopt;
        std::string_view table = file_.substr(tableOffset, tableSize);
        // The NUL must lie inside the table, so a name cannot run on into the bytes after it.
        std::size_t end = table.find('\0', at);
        if (end == std::string_view::npos) return std::nullopt;
        return table.substr(at, end - at);
    }

private:
    std::string_view file_;
    bool big_;
};

struct SectionHeader {
    std::uint64_t name, type, offset, size, link;
};

}  // namespace

bool isElf(std::string_view file) { return file.substr(0, elfMagic.size()) == elfMagic; }

ElfSection findElfSection(std::string_view file, std::string_view name) {
    ElfSection r;
    auto failWith = [&](std::string what) {
        r.error = std::move(what);
        return r;
    };
    if (!isElf(file) || file.size() < 6) return failWith(msgCut);
    auto cls = static_cast<std::uint8_t>(file[4]), data = static_cast<std::uint8_t>(file[5]);
    if ((cls != classElf32 && cls != classElf64) || (data != dataLittle && data != dataBig)) return failWith(msgBadClass);
    const Layout& l = cls == classElf64 ? elf64 : elf32;
    Reader in(file, data == dataBig);

    auto shoff = in.number(l.shoff, l.shoffSize);
    auto entsize = in.number(l.shentsize, 2);
    auto shnum = in.number(l.shnum, 2);
    auto shstrndx = in.number(l.shstrndx, 2);
    if (!shoff || !entsize || !shnum || !shstrndx || *shoff == 0 || *shoff > file.size() || *entsize < l.entryMin) {
        return failWith(msgCut);
    }

    auto header = [&](std::uint64_t index) -> std::optional<SectionHeader> {
        // With the index below 2^32 and an entry size of 16 bits, the product stays under 2^48 and
        // the position cannot wrap round.
        if (index >= (std::uint64_t{1} << 32)) return std::nullopt;
        std::uint64_t at = *shoff + index * *entsize;
        auto nm = in.number(at + l.name, 4), type = in.number(at + l.type, 4);
        auto off = in.number(at + l.offset, l.wordSize), size = in.number(at + l.size, l.wordSize);
        auto link = in.number(at + l.link, 4);
        if (!nm || !type || !off || !size || !link) return std::nullopt;
        return SectionHeader{*nm, *type, *off, *size, *link};
    };
    // A file of 65280 sections or more keeps the real count and the string
    // table's index in the first section header.
    std::uint64_t count = *shnum, names = *shstrndx;
    if (count == 0 || names == sectionIndexEscape) {
        auto first = header(0);
        if (!first) return failWith(msgCut);
        if (count == 0) count = first->size;
        if (names == sectionIndexEscape) names = first->link;
    }
    // Divided rather than multiplied, as a count from section 0 can be large enough to overflow.
    // With 640 bytes from the table's start and entries of 64, at most 10 headers fit.
    if (count > (file.size() - *shoff) / *entsize) return failWith(msgCut);  // the whole table in the file
    auto table = names < count ? header(names) : std::nullopt;
    if (!table) return failWith(msgCut);

    std::optional<SectionHeader> match;
    // The walk goes on after a match, so that a second section of the same name is noticed.
    for (std::uint64_t k = 0; k < count; ++k) {
        auto s = header(k);
        if (!s) return failWith(msgCut);
        auto sectionName = in.text(table->offset, table->size, s->name);
        if (!sectionName) return failWith(msgCut);
        if (*sectionName != name) continue;
        if (match) return failWith(msgTwoSections + std::string(name));
        match = s;
    }
    if (!match) return failWith(msgNoSection + std::string(name));
    // Tested before the range, since a memory-only section may have a size larger than the file.
    if (match->type == sectionNoBits || match->size == 0) return failWith("section " + std::string(name) + " " + msgNoBytes);
    if (match->offset > file.size() || match->size > file.size() - match->offset) return failWith(msgCut);
    r.found = true;
    r.offset = match->offset;
    r.size = match->size;
    return r;
}

}  // namespace tools
