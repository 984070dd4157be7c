// What a terminal understands, read from its terminfo entry.
#include "host/terminal_screen.hpp"

#include <cstring>
#include <string>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

// curses.h and term.h define short macros for functions and capabilities.
#undef bell
#undef lines
#undef columns

namespace host {
namespace {

std::string stringCap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    if (!s || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

bool flagCap(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

// The parameters of a code of the form ESC [ params m; false otherwise.
bool sgrParams(const std::string& code, std::string& params) {
    if (code.size() < 3 || code.compare(0, 2, "\033[") != 0 || code.back() != 'm') return false;
    params = code.substr(2, code.size() - 3);
    return !params.empty() && params.find_first_not_of("0123456789;") == std::string::npos;
}

// Whether the attributes and colours the screen uses can all go out as the
// parameters of one ESC [ ... m, and reset can be one of its parameters.
bool findCombinedSgr(TermCodes& c) {
    if (c.reset.find("\033[m") == std::string::npos && c.reset.find("\033[0m") == std::string::npos) return false;
    struct Named {
        const std::string* code;
        std::string* param;
    } attributes[] = {{&c.bold, &c.boldParam},
                      {&c.blink, &c.blinkParam},
                      {&c.underline, &c.underlineParam},
                      {&c.reverse, &c.reverseParam}};
    for (const Named& a : attributes) {
        if (!a.code->empty() && !sgrParams(*a.code, *a.param)) return false;
    }
    for (int i = 0; i < c.colours; ++i) {
        if (!sgrParams(c.foreground[i], c.foregroundParam[i]) || !sgrParams(c.background[i], c.backgroundParam[i]))
            return false;
    }
    return true;
}

}  // namespace

std::string expand(const std::string& capability, int a, int b) {
    if (capability.empty()) return {};
    const char* s = tiparm(capability.c_str(), a, b);
    return s ? s : "";
}

bool loadTermCodes(const char* term, TermCodes& c) {
    int error = 0;
    if (setupterm(term, -1, &error) != OK) return false;
    c = TermCodes{};
    c.enterScreen = stringCap("smcup");
    c.leaveScreen = stringCap("rmcup");
    c.clearScreen = stringCap("clear");
    c.cursorTo = stringCap("cup");
    c.home = stringCap("home");
    c.columnTo = stringCap("hpa");
    c.rowTo = stringCap("vpa");
    c.right = stringCap("cuf");
    if (std::string cr = stringCap("cr"); !cr.empty()) c.carriageReturn = cr;
    c.eraseLineEnd = stringCap("el");
    c.region = stringCap("csr");
    c.scrollUp = stringCap("ind");
    c.scrollDown = stringCap("ri");
    c.hideCursor = stringCap("civis");
    c.showCursor = stringCap("cnorm");
    c.cursorShape = stringCap("Ss");
    c.shapeReset = stringCap("Se");
    if (std::string b = stringCap("bel"); !b.empty()) c.bell = b;
    c.wrapOff = stringCap("rmam");
    c.wrapOn = stringCap("smam");
    c.reset = stringCap("sgr0");
    c.bold = stringCap("bold");
    c.blink = stringCap("blink");
    c.underline = stringCap("smul");
    c.reverse = stringCap("rev");
    c.backColourErase = flagCap("bce");
    c.autoWrap = flagCap("am");
    c.wrapGlitch = flagCap("xenl");

    int colours = tigetnum(const_cast<char*>("colors"));
    std::string setaf = stringCap("setaf"), setab = stringCap("setab");
    c.colours = setaf.empty() || setab.empty() ? 0 : colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
    for (int i = 0; i < c.colours; ++i) {
        c.foreground[i] = expand(setaf, i);
        c.background[i] = expand(setab, i);
    }
    c.combinedSgr = findCombinedSgr(c);
    c.ansiCursor = expand(c.cursorTo, 4, 9) == "\033[5;10H";
    // A terminal that cannot clear its screen or address a cell cannot show one.
    return !c.cursorTo.empty() && !c.clearScreen.empty();
}

}  // namespace host
