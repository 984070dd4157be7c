// The terminal descriptions: compiled entries read as ncurses reads them,
// codes expanded as ncurses expands them, the database searched in its
// order, the built-in descriptions used only where it has no entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/terminal/terminal_info.hpp"

#include <term.h>
#undef bell
#undef lines
#undef columns

namespace fs = std::filesystem;
using host::terminfo::Entry;

namespace {

const std::vector<std::string> systemFolders = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// What the terminal host reads of every entry.
const char* const hostFlags[] = {"am", "xenl", "bce"};
const char* const hostStrings[] = {"bel",   "cr",   "csr",   "clear", "el",   "hpa",  "cup",  "home",
                                   "civis", "cnorm", "blink", "bold",  "smcup", "rev",  "smul", "sgr0",
                                   "rmcup", "cuf",  "vpa",   "ind",   "ri",   "smam", "rmam", "setaf",
                                   "setab", "Ss",   "Se"};

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every compiled entry of this machine's database, by type name.
std::vector<fs::path> databaseEntries() {
    std::vector<fs::path> entries;
    for (const std::string& folder : systemFolders) {
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(folder, ec))
            if (f.is_regular_file() && f.path().parent_path().filename().string().size() <= 2) entries.push_back(f.path());
    }
    return entries;
}

// The entry as ncurses has it, loaded for the lifetime of this object.
struct Ncurses {
    bool ok = false;
    explicit Ncurses(const std::string& name) {
        int error = 0;
        ok = setupterm(name.c_str(), -1, &error) == 0;  // 0: OK, the entry is loaded
    }
    ~Ncurses() {
        if (ok) del_curterm(cur_term);
    }
    static std::string string(const std::string& name) {
        const char* s = tigetstr(const_cast<char*>(name.c_str()));
        return s && s != reinterpret_cast<const char*>(-1) ? s : "";
    }
    static std::string expand(const std::string& code, const std::vector<int>& p) {
        const char* s = tiparm(code.c_str(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
        return s ? s : "";
    }
};

const std::vector<std::vector<int>> parameterSets = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0}, {4, 9, 0, 0, 0, 0, 0, 0, 0}, {23, 79, 1, 2, 3, 4, 5, 6, 7},
    {7, 1, 0, 0, 0, 0, 0, 0, 0}, {15, 3, 9, 0, 0, 0, 0, 0, 0}, {255, 200, 0, 0, 0, 0, 0, 0, 0}};

bool takesStrings(const std::string& code) {
    return code.find("%s") != std::string::npos || code.find("%l") != std::string::npos;
}

}  // namespace

TEST(Terminfo, everyEntryOfTheDatabaseReadsAndExpandsAsNcursesHasIt) {
    std::vector<fs::path> entries = databaseEntries();
    ASSERT_GE(entries.size(), 6u) << "the terminfo database has too few entries to compare with";
    int compared = 0;
    for (const fs::path& path : entries) {
        std::string name = path.filename().string();
        SCOPED_TRACE(name);
        Entry ours;
        ASSERT_TRUE(host::terminfo::parse(readBytes(path), ours));
        Ncurses theirs(name);
        if (!theirs.ok) continue;  // an entry of the same name earlier in ncurses's search
        ++compared;
        for (const char* f : hostFlags)
            EXPECT_EQ(host::terminfo::flag(ours, f), tigetflag(const_cast<char*>(f)) > 0) << f;
        EXPECT_EQ(host::terminfo::number(ours, "colors"), std::max(-1, tigetnum(const_cast<char*>("colors"))));
        for (const char* s : hostStrings) EXPECT_EQ(host::terminfo::string(ours, s), Ncurses::string(s)) << s;
        // Every capability read, standard or extended, has ncurses's value;
        // every code ncurses's expansion.
        for (const Entry::Capability& c : ours.capabilities) {
            using Kind = Entry::Capability::Kind;
            if (c.kind == Kind::flag) {
                EXPECT_GT(tigetflag(const_cast<char*>(c.name.c_str())), 0) << c.name;
            }
            if (c.kind == Kind::number) {
                EXPECT_EQ(c.number, tigetnum(const_cast<char*>(c.name.c_str()))) << c.name;
            }
            if (c.kind != Kind::string) continue;
            EXPECT_EQ(c.string, Ncurses::string(c.name)) << c.name;
            if (takesStrings(c.string)) continue;
            for (const std::vector<int>& p : parameterSets)
                EXPECT_EQ(host::terminfo::expand(c.string, p), Ncurses::expand(c.string, p)) << c.name << " " << p[0];
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(Terminfo, theParameterLanguageAsNcursesRunsIt) {
    const char* const codes[] = {
        "\033[%i%p1%d;%p2%dH",                            // cursor address, 1-based
        "\033Y%p1%' '%+%c%p2%' '%+%c",                   // characters with an offset
        "%p1%c%p2%c",                                     // a NUL goes out as 0200
        "%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",  // else-if chain
        "%?%p1%t%?%p2%tboth%eone%;%eneither%;",           // nested conditions
        "%p1%{3}%/%d %p1%{0}%/%d %p1%{0}%m%d %p1%{5}%m%d",  // division, by zero too
        "%p1%PA%p2%Pz%gz%gA%-%d",                         // static and dynamic variables
        "%p1%03d|%p1%x|%p1%X|%p1%o|%p1%:-4d|%p1%+d|%p1%#x",  // output fields
        "%p1%!%d %p1%~%d %p1%p2%&%d %p1%p2%|%d %p1%p2%^%d",
        "%p1%p2%=%d %p1%p2%>%d %p1%p2%A%d %p1%{0}%O%d",
        "%%%d%d",                                         // literal percent; the parameters taken in order
        "%p1%d%d",                                        // an empty stack gives 0
        "%p9%d%p5%d",                                     // parameters not passed are 0
    };
    for (const char* code : codes)
        for (const std::vector<int>& p : parameterSets)
            EXPECT_EQ(host::terminfo::expand(code, p), Ncurses::expand(code, p)) << code << " with " << p[0] << "," << p[1];
}

TEST(Terminfo, theBuiltInDescriptionsAreTheDatabasesEntries) {
    int count = 0;
    for (const host::terminfo::BuiltIn* b = host::terminfo::builtIns; b->name; ++b, ++count) {
        SCOPED_TRACE(b->name);
        std::string bytes(reinterpret_cast<const char*>(b->bytes), b->size);
        bool found = false;
        for (const std::string& folder : systemFolders) {
            fs::path path = fs::path(folder) / std::string(1, b->name[0]) / b->name;
            if (!found && fs::exists(path)) {
                EXPECT_EQ(readBytes(path), bytes);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(count, 6);
}

TEST(Terminfo, theDatabaseComesFirstThenTheBuiltInDescriptions) {
    fs::path dir = fs::temp_directory_path() / ("folio-terminfo-" + std::to_string(getpid()));
    fs::create_directories(dir / "x");
    fs::create_directories(dir / "76");
    // An "xterm" in the database that is really a vt100: the database wins.
    std::string vt100;
    for (const std::string& folder : systemFolders)
        if (vt100.empty() && fs::exists(fs::path(folder) / "v/vt100")) vt100 = readBytes(fs::path(folder) / "v/vt100");
    ASSERT_FALSE(vt100.empty());
    std::ofstream(dir / "x/xterm", std::ios::binary) << vt100;
    std::ofstream(dir / "76/vt-hex", std::ios::binary) << vt100;  // the folder named in hex

    Entry e;
    const std::vector<std::string> folders = {dir.string()};
    ASSERT_TRUE(host::terminfo::load("xterm", folders, e));
    EXPECT_EQ(e.names.rfind("vt100", 0), 0u) << e.names;
    ASSERT_TRUE(host::terminfo::load("vt-hex", folders, e));
    EXPECT_EQ(e.names.rfind("vt100", 0), 0u) << e.names;
    for (const char* name : {"xterm-256color", "screen", "tmux-256color", "linux"}) {
        ASSERT_TRUE(host::terminfo::load(name, folders, e)) << name << " is not built in";
        EXPECT_EQ(e.names.rfind(name, 0), 0u) << e.names;
        EXPECT_FALSE(host::terminfo::string(e, "cup").empty()) << name;
    }
    EXPECT_FALSE(host::terminfo::load("folio-no-such-terminal", folders, e));
    // A name is a file name, never a path: these exist, but not as names.
    for (const char* name : {"../x/xterm", "x/xterm", ".", "", "..xterm"})
        EXPECT_FALSE(host::terminfo::load(name, {dir.string(), dir.string() + "/x"}, e)) << name;
    fs::remove_all(dir);
}

TEST(Terminfo, theFoldersSearchedFollowTheEnvironment) {
    using V = std::vector<std::string>;
    const V system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"};
    auto with = [&](V front, V back = {}) {
        front.insert(front.end(), system.begin(), system.end());
        front.insert(front.end(), back.begin(), back.end());
        return front;
    };
    EXPECT_EQ(host::terminfo::searchFolders(nullptr, nullptr, nullptr), system);
    EXPECT_EQ(host::terminfo::searchFolders("/t", "/h", nullptr), with({"/t", "/h/.terminfo"}));
    EXPECT_EQ(host::terminfo::searchFolders("", "", "/a:/b"), with({"/a", "/b"}));
    // An empty element of TERMINFO_DIRS puts the system's folders there.
    EXPECT_EQ(host::terminfo::searchFolders(nullptr, nullptr, "/a::/b"), with({"/a"}, {"/b"}));
}

TEST(Terminfo, aDamagedEntryIsReadWithinItsBytes) {
    std::string bytes(reinterpret_cast<const char*>(host::terminfo::builtIns[0].bytes), host::terminfo::builtIns[0].size);
    Entry e;
    ASSERT_TRUE(host::terminfo::parse(bytes, e));
    // Cut anywhere, or with a byte changed, an entry never reads outside
    // itself (the sanitizer build watches); what is read is plain data.
    for (std::size_t n = 0; n < bytes.size(); ++n) host::terminfo::parse(std::string_view(bytes).substr(0, n), e);
    for (std::size_t at = 0; at < 64; ++at) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(0xFF);
        host::terminfo::parse(damaged, e);
    }
    EXPECT_FALSE(host::terminfo::parse("", e));
    EXPECT_FALSE(host::terminfo::parse(std::string(12, '\0'), e));
}
