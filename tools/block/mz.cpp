// Ref: the MZ header, 16-bit little-endian words from offset 00h: the
// signature "MZ", the bytes in the last 512-byte page (0: all 512), the
// pages of the file that DOS loads (the header counted in), the number of
// relocations, the header's size in paragraphs, the minimum and maximum
// paragraphs wanted past the image, SS, SP, a checksum, IP, CS, the offset
// of the relocation table (4 bytes an entry) and the overlay number. SS and
// CS count paragraphs from the start of the load image, which follows the
// header. DOS loads the pages less the header into conventional memory,
// at most 640 KB with what the program wants past the image.
#include "tools/block/mz.hpp"

#include <cstdint>

namespace tools {
namespace {

constexpr std::string_view signature = "MZ";
constexpr std::size_t fixedFields = 0x1C;  // the words up to the overlay number
constexpr std::size_t pageSize = 512, paragraph = 16, relocationSize = 4;
constexpr std::size_t conventionalMemory = 0xA0000;  // 640 KB

constexpr const char* msgCut = "the MZ header is cut short";
constexpr const char* msgPages = "the MZ header is damaged: its page count or last page is no program's";
constexpr const char* msgPastEnd = "the program the MZ header describes runs past the end of the file";
constexpr const char* msgHeaderSize = "the MZ header is damaged: its size is not one a program can have";
constexpr const char* msgRelocations = "the MZ header's relocations run past the header";
constexpr const char* msgMemory = "the program the MZ header describes needs more than the 640 KB of a PC";
constexpr const char* msgEntry = "the MZ header's entry point is outside the program";
constexpr const char* msgStack = "the MZ header's data segment (SS) is outside the program";

std::size_t word(std::string_view file, std::size_t at) {
    return static_cast<std::uint8_t>(file[at]) | static_cast<std::size_t>(static_cast<std::uint8_t>(file[at + 1])) << 8;
}

MzImage refused(const char* error) {
    MzImage m;
    m.error = error;
    return m;
}

}  // namespace

bool isMz(std::string_view file) { return file.substr(0, signature.size()) == signature; }

MzImage mzLoadImage(std::string_view file) {
    if (!isMz(file) || file.size() < fixedFields) return refused(msgCut);
    std::size_t lastPage = word(file, 0x02), pages = word(file, 0x04), relocations = word(file, 0x06);
    std::size_t header = word(file, 0x08) * paragraph, minimum = word(file, 0x0A) * paragraph;
    std::size_t ss = word(file, 0x0E) * paragraph, ip = word(file, 0x14), cs = word(file, 0x16) * paragraph;
    std::size_t table = word(file, 0x18);
    if (pages == 0 || lastPage >= pageSize) return refused(msgPages);
    std::size_t end = pages * pageSize - (lastPage == 0 ? 0 : pageSize - lastPage);
    if (end > file.size()) return refused(msgPastEnd);
    if (header < fixedFields || header >= end) return refused(msgHeaderSize);
    if (relocations > 0 && (table < fixedFields || table + relocations * relocationSize > header))
        return refused(msgRelocations);
    std::size_t image = end - header;
    if (image + minimum > conventionalMemory) return refused(msgMemory);
    if (cs + ip >= image) return refused(msgEntry);
    if (ss >= image) return refused(msgStack);
    MzImage m;
    m.ok = true;
    m.begin = header;
    m.end = end;
    m.data = header + ss;
    return m;
}

}  // namespace tools
