// The emulated machine's settings, read from the environment.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "host/terminal/terminal.hpp"

namespace host {
namespace {

// Turns environment strings passed in by the caller into settings, stopping at the first bad value
// with a one-line error text. An unset and an empty string count alike as not given. Two further
// functions work out the screen's height from those settings and whether the locale's character
// set is UTF-8.
constexpr const char* badAdapterText = "folio: FOLIO_ADAPTER must be one of mda, cga, ega, mcga, vga (default vga)";
constexpr const char* badRowsText =
    "folio: FOLIO_ROWS must be a number of rows from 25 to 100 (default: the terminal's height)";
constexpr const char* badPrinterText =
    "folio: FOLIO_PRINTER must be a file path or |command, a command after the bar (unset: no printer attached)";

struct AdapterName {
    const char* name;
    pc::Adapter adapter;
};
constexpr AdapterName adapterNames[] = {
    {"mda", pc::Adapter::mda}, {"cga", pc::Adapter::cga}, {"ega", pc::Adapter::ega},
    {"mcga", pc::Adapter::mcga}, {"vga", pc::Adapter::vga},
};

}  // namespace

SettingsResult parseSettings(const char* adapter, const char* rows, const char* printer, const char* noColor) {
    SettingsResult r;
    // A named adapter outranks noColor, which picks mda only when the choice was left open.
    if (noColor && *noColor && !(adapter && *adapter)) {
        r.settings.adapter = pc::Adapter::mda;
        r.settings.noColour = true;
    }
    if (adapter && *adapter) {
        const AdapterName* found = nullptr;
        for (const AdapterName& a : adapterNames) {
            if (strcasecmp(a.name, adapter) == 0) found = &a;
        }
        if (!found) {
            // On this and the later error returns, settings may already hold values parsed
            // earlier, so error must be looked at first.
            r.error = badAdapterText;
            return r;
        }
        r.settings.adapter = found->adapter;
    }
    if (rows && *rows) {
        char* end = nullptr;
        long n = std::strtol(rows, &end, 10);
        // strtol skips leading blanks and takes a sign, hence the digit test: "+30" is refused.
        // "30x" stops at the x, and an overflowing number comes back as LONG_MAX, beyond the
        // range.
        if (*end != '\0' || n < pc::minRows || n > pc::maxRows || !(*rows >= '0' && *rows <= '9')) {
            r.error = badRowsText;
            return r;
        }
        r.settings.rows = static_cast<int>(n);
    }
    if (printer && *printer) {
        // Blanks name no file, and a bar with nothing after it no command.
        bool blank = printer[std::strspn(printer, " \t")] == '\0';
        bool emptyCommand = printer[0] == '|' && printer[1 + std::strspn(printer + 1, " \t")] == '\0';
        if (blank || emptyCommand) {
            r.error = badPrinterText;
            return r;
        }
        r.settings.printerSet = true;
        r.settings.printer = printer;
    }
    return r;
}

int screenRowsFor(const TerminalSettings& settings, int terminalHeight) {
    // These two adapters ignore both the rows setting and the terminal's height.
    if (settings.adapter == pc::Adapter::mda || settings.adapter == pc::Adapter::cga) return pc::minRows;
    if (settings.rows != 0) return settings.rows;
    return std::clamp(terminalHeight, pc::minRows, pc::maxRows);
}

bool utf8Locale(const char* lcAll, const char* lcCtype, const char* lang) {
    // The first non-empty name decides alone: LC_ALL=C gives false even with LANG=en_US.UTF-8.
    const char* name = lcAll && *lcAll ? lcAll : lcCtype && *lcCtype ? lcCtype : lang;
    if (!name) return false;
    // language_TERRITORY.CHARSET@modifier; the character set as "UTF-8" or "utf8".
    const char* dot = std::strchr(name, '.');
    if (!dot) return false;
    // Comparing the length too keeps longer names such as "utf-8x" from matching; "UTF-8@euro"
    // still measures 5.
    std::size_t length = std::strcspn(dot + 1, "@");
    return (length == 5 && strncasecmp(dot + 1, "utf-8", 5) == 0) || (length == 4 && strncasecmp(dot + 1, "utf8", 4) == 0);
}

}  // namespace host
