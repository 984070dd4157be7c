// The terminal host's settings from the environment: the adapter, the
// rows, the printer, and the character set the locale names.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/terminal/terminal.hpp"
#include "pc/adapter.hpp"

namespace {

// Feeds plain strings, standing for environment values, to parseSettings, screenRowsFor and
// utf8Locale, and checks what each returns. parseSettings gives back a result holding both the
// settings and an error text, which is empty when the values are accepted. The rows it stores are
// then an input of screenRowsFor, which settles the screen height from them, the adapter and the
// terminal's own height. Tables of cases drive most of the tests, with a null pointer for a
// variable that is not set.
TEST(TerminalSettings, valuesAndDefaults) {
    host::SettingsResult none = host::parseSettings(nullptr, nullptr, nullptr);
    EXPECT_TRUE(none.error.empty());
    EXPECT_EQ(none.settings.adapter, pc::Adapter::vga);
    // Zero means no choice was made, so screenRowsFor goes by the terminal's height.
    EXPECT_EQ(none.settings.rows, 0);
    EXPECT_FALSE(none.settings.printerSet);

    const std::pair<const char*, pc::Adapter> adapters[] = {
        {"mda", pc::Adapter::mda}, {"cga", pc::Adapter::cga}, {"ega", pc::Adapter::ega},
        {"mcga", pc::Adapter::mcga}, {"VGA", pc::Adapter::vga}};
    // The capital "VGA" in the table checks that the case of a name does not matter.
    for (auto [name, adapter] : adapters) EXPECT_EQ(host::parseSettings(name, nullptr, nullptr).settings.adapter, adapter);

    // 25 and 100 are the two ends of the accepted range; 24 and 101 are among the bad values
    // further down.
    EXPECT_EQ(host::parseSettings(nullptr, "25", nullptr).settings.rows, 25);
    EXPECT_EQ(host::parseSettings(nullptr, "100", nullptr).settings.rows, 100);
    EXPECT_EQ(host::parseSettings(nullptr, "", nullptr).settings.rows, 0);

    host::SettingsResult pipe = host::parseSettings(nullptr, nullptr, "|lp -o raw");
    EXPECT_TRUE(pipe.settings.printerSet);
    EXPECT_EQ(pipe.settings.printer, "|lp -o raw");
    // An empty printer value counts as unset, while one of blanks alone is an error.
    EXPECT_FALSE(host::parseSettings(nullptr, nullptr, "").settings.printerSet);
}

// NO_COLOR set and not empty chooses the monochrome adapter, shown without
// colour codes; an adapter named in FOLIO_ADAPTER wins, and an empty
// NO_COLOR is no setting.
TEST(TerminalSettings, noColorIsTheMonochromeAdapterUnlessOneIsNamed) {
    struct Case {
        const char *adapter, *noColor;
        pc::Adapter expected;
        // Expected true only where NO_COLOR made the choice: "mda" named outright gives the same
        // adapter but leaves this false.
        bool noColour;
    };
    const Case cases[] = {
        {nullptr, "1", pc::Adapter::mda, true},
        {"", "yes", pc::Adapter::mda, true},
        {nullptr, "", pc::Adapter::vga, false},
        {nullptr, nullptr, pc::Adapter::vga, false},
        {"vga", "1", pc::Adapter::vga, false},
        {"mda", "1", pc::Adapter::mda, false},
        {"cga", "1", pc::Adapter::cga, false},
    };
    for (const Case& c : cases) {
        host::SettingsResult r = host::parseSettings(c.adapter, nullptr, nullptr, c.noColor);
        EXPECT_TRUE(r.error.empty());
        EXPECT_EQ(r.settings.adapter, c.expected) << (c.adapter ? c.adapter : "unset");
        EXPECT_EQ(r.settings.noColour, c.noColour) << (c.adapter ? c.adapter : "unset");
    }
    EXPECT_FALSE(host::parseSettings("xga", nullptr, nullptr, "1").error.empty()) << "a bad adapter is still one";
}

TEST(TerminalSettings, aBadValueNamesTheSettingAndItsValues) {
    struct Bad {
        const char *adapter, *rows, *printer;
        // Both are pieces the error text must contain: the variable at fault and what it accepts.
        const char *names, *values;
    };
    const Bad cases[] = {
        {"xga", nullptr, nullptr, "FOLIO_ADAPTER", "mda, cga, ega, mcga, vga"},
        {"", "24", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, "101", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, "50x", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, "-30", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, "lots", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, nullptr, "| ", "FOLIO_PRINTER", "|command"},
        {nullptr, nullptr, " ", "FOLIO_PRINTER", "file path"},
        {nullptr, nullptr, " \t ", "FOLIO_PRINTER", "file path"},
    };
    for (const Bad& b : cases) {
        std::string error = host::parseSettings(b.adapter, b.rows, b.printer).error;
        EXPECT_NE(error.find(b.names), std::string::npos) << error;
        EXPECT_NE(error.find(b.values), std::string::npos) << error;
        // The message has to stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(TerminalSettings, rowsFollowTheAdapterAndTheTerminal) {
    host::TerminalSettings vga;
    EXPECT_EQ(host::screenRowsFor(vga, 50), 50);
    // With no rows chosen the terminal's height is used up to 100, so 120 gives 100.
    EXPECT_EQ(host::screenRowsFor(vga, 120), 100);
    vga.rows = 43;
    // A chosen number wins over the terminal's height: 43 stays 43 in a terminal of 60 rows.
    EXPECT_EQ(host::screenRowsFor(vga, 60), 43);
    for (pc::Adapter a : {pc::Adapter::mda, pc::Adapter::cga}) {
        host::TerminalSettings s;
        s.adapter = a;
        s.rows = 50;
        // These two adapters stay at 25 rows, whatever was chosen and however tall the terminal
        // is.
        EXPECT_EQ(host::screenRowsFor(s, 60), 25);
    }
}

TEST(TerminalSettings, utf8WhereTheLocaleNamesIt) {
    // The first value that is neither null nor empty decides alone, even when a later one names
    // UTF-8. The "UTF-16" case shows that a name merely starting with "UTF" is not enough.
    struct Case {
        const char *all, *ctype, *lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},               // no locale: C
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "en_GB.utf8", true},
        {nullptr, nullptr, "de_DE.UTF-8@euro", true},
        {nullptr, nullptr, "de_DE.ISO-8859-1", false},
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, "C", "C.UTF-8", false},                 // LC_CTYPE before LANG
        {"C.UTF-8", "C", "C", true},                      // LC_ALL before both
        {"", "", "C.UTF-8", true},                        // empty counts as unset
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::utf8Locale(c.all, c.ctype, c.lang), c.utf8)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
}

}  // namespace
