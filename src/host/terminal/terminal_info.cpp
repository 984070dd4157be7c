#include "host/terminal/terminal_info.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host::terminfo {
namespace {

// ---------------------------------------------------------------------------
// The compiled format (term(5)): a header of six 16-bit little-endian
// numbers, the names, the booleans, the numbers, the string offsets and the
// string table; then, optionally, the extended capabilities with their names.

constexpr int legacyMagic = 0432;  // numbers of 16 bits
constexpr int wideMagic = 01036;   // numbers of 32 bits
constexpr int extendedHeaderSize = 10;
constexpr int absent = -1;  // -2 (cancelled) counts as absent too

// The standard capabilities the terminal host reads, at their fixed places
// in the entry.
struct Standard {
    const char* name;
    Entry::Capability::Kind kind;
    int index;
};
using Kind = Entry::Capability::Kind;
constexpr Standard standards[] = {
    {"am", Kind::flag, 1},        {"xenl", Kind::flag, 4},      {"bce", Kind::flag, 28},
    {"colors", Kind::number, 13}, {"bel", Kind::string, 1},     {"cr", Kind::string, 2},
    {"csr", Kind::string, 3},     {"clear", Kind::string, 5},   {"el", Kind::string, 6},
    {"hpa", Kind::string, 8},     {"cup", Kind::string, 10},    {"home", Kind::string, 12},
    {"civis", Kind::string, 13},  {"cnorm", Kind::string, 16},  {"blink", Kind::string, 26},
    {"bold", Kind::string, 27},   {"smcup", Kind::string, 28},  {"rev", Kind::string, 34},
    {"smul", Kind::string, 36},   {"sgr0", Kind::string, 39},   {"rmcup", Kind::string, 40},
    {"cuf", Kind::string, 112},   {"vpa", Kind::string, 127},   {"ind", Kind::string, 129},
    {"ri", Kind::string, 130},    {"smam", Kind::string, 151},  {"rmam", Kind::string, 152},
    {"setaf", Kind::string, 359}, {"setab", Kind::string, 360},
};

// Reads the entry's bytes front to back; any read past the end marks it bad.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    bool bad = false;

    bool has(std::size_t n) {
        if (bytes.size() - at < n) bad = true;
        return !bad;
    }
    int u8() { return has(1) ? static_cast<std::uint8_t>(bytes[at++]) : 0; }
    int s16() {
        if (!has(2)) return absent;
        int v = static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
        at += 2;
        return v >= 0x8000 ? v - 0x10000 : v;
    }
    int s32() {
        if (!has(4)) return absent;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        at += 4;
        return static_cast<std::int32_t>(v);
    }
    int number(bool wide) { return wide ? s32() : s16(); }
    std::string_view take(std::size_t n) {
        if (!has(n)) return {};
        std::string_view s = bytes.substr(at, n);
        at += n;
        return s;
    }
    void alignEven() {
        if (at % 2) at += has(1) ? 1 : 0;
    }
};

// The NUL-ended string at `offset` of a string table; false where the
// offset is absent or outside the table.
bool viewAt(std::string_view table, int offset, std::string_view& out) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return false;
    std::string_view rest = table.substr(static_cast<std::size_t>(offset));
    out = rest.substr(0, rest.find('\0'));
    return true;
}

bool stringAt(std::string_view table, int offset, std::string& out) {
    std::string_view view;
    if (!viewAt(table, offset, view)) return false;
    out.assign(view);
    return true;
}

struct Counts {
    int flags, numbers, strings;
};

// The standard part: the values at the places the host reads, taken in
// the order of `standards` (flags, numbers, strings, each by place).
void readStandard(Reader& r, const Counts& n, int tableSize, bool wide, Entry& entry) {
    std::vector<int> flags, numbers, offsets;
    for (int i = 0; i < n.flags; ++i) flags.push_back(r.u8());
    r.alignEven();
    for (int i = 0; i < n.numbers; ++i) numbers.push_back(r.number(wide));
    for (int i = 0; i < n.strings; ++i) offsets.push_back(r.s16());
    std::string_view table = r.take(static_cast<std::size_t>(std::max(tableSize, 0)));
    std::string text;
    for (const Standard& s : standards) {
        auto at = static_cast<std::size_t>(s.index);
        if (s.kind == Kind::flag && at < flags.size() && flags[at] == 1) entry.capabilities.push_back({s.name, s.kind, 1, {}});
        if (s.kind == Kind::number && at < numbers.size() && numbers[at] >= 0)
            entry.capabilities.push_back({s.name, s.kind, numbers[at], {}});
        if (s.kind == Kind::string && at < offsets.size() && stringAt(table, offsets[at], text))
            entry.capabilities.push_back({s.name, s.kind, 0, text});
    }
}

// The extended part: values, then the names of all of them, in one table;
// the names start after the last value string.
void readExtended(Reader& r, bool wide, Entry& entry) {
    r.alignEven();
    if (r.bytes.size() - r.at < static_cast<std::size_t>(extendedHeaderSize)) return;
    Counts n{r.s16(), r.s16(), r.s16()};
    r.s16();  // the number of offsets in the table: values and names
    int tableSize = r.s16();
    if (n.flags < 0 || n.numbers < 0 || n.strings < 0 || tableSize < 0) return;
    std::vector<int> flags, numbers, valueOffsets, nameOffsets;
    auto all = static_cast<std::size_t>(n.flags + n.numbers + n.strings);
    flags.reserve(static_cast<std::size_t>(n.flags));
    numbers.reserve(static_cast<std::size_t>(n.numbers));
    valueOffsets.reserve(static_cast<std::size_t>(n.strings));
    nameOffsets.reserve(all);
    for (int i = 0; i < n.flags; ++i) flags.push_back(r.u8());
    r.alignEven();
    for (int i = 0; i < n.numbers; ++i) numbers.push_back(r.number(wide));
    for (int i = 0; i < n.strings; ++i) valueOffsets.push_back(r.s16());
    for (std::size_t i = 0; i < all; ++i) nameOffsets.push_back(r.s16());
    std::string_view table = r.take(static_cast<std::size_t>(tableSize));
    if (r.bad) return;

    // The values as views of the table: copied once, into the capability.
    std::vector<std::string_view> values(valueOffsets.size());
    std::vector<bool> present(valueOffsets.size());
    std::size_t namesStart = 0;
    for (std::size_t i = 0; i < valueOffsets.size(); ++i) {
        present[i] = viewAt(table, valueOffsets[i], values[i]);
        if (present[i]) namesStart = std::max(namesStart, static_cast<std::size_t>(valueOffsets[i]) + values[i].size() + 1);
    }
    std::string_view names = table.substr(std::min(namesStart, table.size()));
    entry.capabilities.reserve(entry.capabilities.size() + all);
    std::string_view name;
    for (std::size_t i = 0; i < nameOffsets.size(); ++i) {
        if (!viewAt(names, nameOffsets[i], name)) continue;
        std::size_t f = static_cast<std::size_t>(n.flags), k = f + static_cast<std::size_t>(n.numbers);
        if (i < f && flags[i] == 1) entry.capabilities.push_back({std::string(name), Kind::flag, 1, {}});
        else if (i >= f && i < k && numbers[i - f] >= 0)
            entry.capabilities.push_back({std::string(name), Kind::number, numbers[i - f], {}});
        else if (i >= k && present[i - k])
            entry.capabilities.push_back({std::string(name), Kind::string, 0, std::string(values[i - k])});
    }
}

const Entry::Capability* find(const Entry& entry, std::string_view name, Kind kind) {
    for (const Entry::Capability& c : entry.capabilities)
        if (c.kind == kind && c.name == name) return &c;
    return nullptr;
}

bool readFile(const std::string& path, std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // No entry comes near this; anything longer is not one.
    constexpr std::size_t limit = 1 << 16;
    bytes.resize(limit);
    std::size_t n = std::fread(bytes.data(), 1, limit, f);
    bool ok = !std::ferror(f) && n < limit;
    std::fclose(f);
    bytes.resize(n);
    return ok;
}

// A type name is a file name in the database: no folders, nothing hidden.
bool plainName(std::string_view name) {
    return !name.empty() && name.size() < 256 && name[0] != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

bool parse(std::string_view bytes, Entry& entry) {
    entry = Entry{};
    Reader r{bytes};
    int magic = r.s16();
    if (r.bad || (magic != legacyMagic && magic != wideMagic)) return false;
    bool wide = magic == wideMagic;
    int nameSize = r.s16();
    Counts n{r.s16(), r.s16(), r.s16()};
    int tableSize = r.s16();
    if (nameSize < 0 || n.flags < 0 || n.numbers < 0 || n.strings < 0 || tableSize < 0) return false;
    std::string_view names = r.take(static_cast<std::size_t>(nameSize));
    entry.names.assign(names.substr(0, names.find('\0')));
    readStandard(r, n, tableSize, wide, entry);
    if (r.bad) return false;
    readExtended(r, wide, entry);
    return true;
}

bool flag(const Entry& entry, std::string_view name) { return find(entry, name, Kind::flag) != nullptr; }

int number(const Entry& entry, std::string_view name) {
    const Entry::Capability* c = find(entry, name, Kind::number);
    return c ? c->number : -1;
}

std::string string(const Entry& entry, std::string_view name) {
    const Entry::Capability* c = find(entry, name, Kind::string);
    return c ? c->string : std::string();
}

std::vector<std::string> searchFolders(const char* terminfo, const char* home, const char* terminfoDirs) {
    static const char* const system[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"};
    std::vector<std::string> folders;
    if (terminfo && *terminfo) folders.emplace_back(terminfo);
    if (home && *home) folders.push_back(std::string(home) + "/.terminfo");
    bool systemListed = false;
    if (terminfoDirs && *terminfoDirs) {
        // An empty element stands for the system's folders.
        std::string_view dirs = terminfoDirs;
        for (std::size_t start = 0; start <= dirs.size();) {
            std::size_t end = std::min(dirs.find(':', start), dirs.size());
            std::string_view dir = dirs.substr(start, end - start);
            if (!dir.empty()) folders.emplace_back(dir);
            else if (!systemListed) folders.insert(folders.end(), std::begin(system), std::end(system));
            systemListed = systemListed || dir.empty();
            start = end + 1;
        }
    }
    if (!systemListed) folders.insert(folders.end(), std::begin(system), std::end(system));
    return folders;
}

bool load(std::string_view name, const std::vector<std::string>& folders, Entry& entry) {
    if (!plainName(name)) return false;
    // Entries sit in a folder named by their first letter, or, where file
    // names ignore case, by its code in hex.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
    std::string bytes;
    for (const std::string& folder : folders)
        for (std::string_view sub : {std::string_view(name.data(), 1), std::string_view(hex)}) {
            std::string path = folder + "/" + std::string(sub) + "/" + std::string(name);
            if (readFile(path, bytes) && parse(bytes, entry)) return true;
        }
    for (const BuiltIn* b = builtIns; b->name; ++b)
        if (name == b->name)
            return parse(std::string_view(reinterpret_cast<const char*>(b->bytes), b->size), entry);
    return false;
}

bool load(std::string_view name, Entry& entry) {
    return load(name, searchFolders(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS")), entry);
}

}  // namespace host::terminfo
