// What a terminal understands, read from its terminfo entry (see
// terminal_codes.hpp).
#include "host/terminal/terminal_codes.hpp"

#include <cstdlib>
#include <string>

#include "host/terminal/terminal_info.hpp"

namespace host {
namespace {

// Delays written into a code as $<milliseconds> are for terminals that
// needed time to carry codes out; they are left out.
std::string withoutDelays(std::string s) {
    for (std::size_t at = s.find("$<"); at != std::string::npos; at = s.find("$<", at)) {
        std::size_t end = s.find('>', at);
        if (end == std::string::npos || s.find_first_not_of("0123456789.*/", at + 2) != end) {
            at += 2;
            continue;
        }
        s.erase(at, end + 1 - at);
    }
    return s;
}

std::string stringCap(const terminfo::Entry& entry, const char* name) {
    return withoutDelays(terminfo::string(entry, name));
}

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

struct StringCapability {
    const char* name;
    std::string TermCodes::*member;
    bool hasDefault;  // the member's own value stays where the terminal has none
};

const StringCapability stringCapabilities[] = {
    {"smcup", &TermCodes::enterScreen, false},  {"rmcup", &TermCodes::leaveScreen, false},
    {"clear", &TermCodes::clearScreen, false},  {"cup", &TermCodes::cursorTo, false},
    {"home", &TermCodes::home, false},          {"hpa", &TermCodes::columnTo, false},
    {"vpa", &TermCodes::rowTo, false},          {"cuf", &TermCodes::right, false},
    {"cr", &TermCodes::carriageReturn, true},   {"el", &TermCodes::eraseLineEnd, false},
    {"csr", &TermCodes::region, false},         {"ind", &TermCodes::scrollUp, false},
    {"ri", &TermCodes::scrollDown, false},      {"indn", &TermCodes::scrollUpBy, false},
    {"rin", &TermCodes::scrollDownBy, false},   {"civis", &TermCodes::hideCursor, false},
    {"cnorm", &TermCodes::showCursor, false},   {"Ss", &TermCodes::cursorShape, false},
    {"Se", &TermCodes::shapeReset, false},      {"bel", &TermCodes::bell, true},
    {"rmam", &TermCodes::wrapOff, false},       {"smam", &TermCodes::wrapOn, false},
    {"sgr0", &TermCodes::reset, false},         {"bold", &TermCodes::bold, false},
    {"blink", &TermCodes::blink, false},        {"smul", &TermCodes::underline, false},
    {"rev", &TermCodes::reverse, false},
};

// tmux erases, and fills the rows a scroll brings in, in the background
// colour set, as a terminal with background colour erase does, though its
// terminfo entries do not say so (an erase after a background colour, then
// capture-pane with its escapes, shows the erased cells in that colour).
// GNU screen erases in its own background unless its defbce is on, and
// then names itself screen-bce, whose entry says so. A "screen" entry is
// tmux's too when tmux is set to use it; from the environment, tmux is
// taken to be the terminal when TMUX is set and screen's STY is not.
bool erasesInBackground(const std::string& name, bool fromEnvironment) {
    if (name.rfind("tmux", 0) == 0) return true;
    if (name.rfind("screen", 0) != 0 || !fromEnvironment) return false;
    return std::getenv("TMUX") != nullptr && std::getenv("STY") == nullptr;
}

}  // namespace

std::size_t withParametersInto(const std::string& capability, int a, int b, char* out, std::size_t room) {
    const int parameters[] = {a, b};
    return terminfo::expandInto(capability, parameters, 2, out, room);
}

std::string withParameters(const std::string& capability, int a, int b) {
    if (capability.empty()) return {};
    // On the stack first; a code that fills the buffer is made again whole.
    char bytes[256];
    std::size_t n = withParametersInto(capability, a, b, bytes, sizeof bytes);
    return n < sizeof bytes ? std::string(bytes, n) : terminfo::expand(capability, {a, b});
}

TermLoad loadTermCodes(const char* term, TermCodes& c) {
    bool fromEnvironment = term == nullptr;
    if (!term) term = std::getenv("TERM");
    terminfo::Entry entry;
    if (!term || !terminfo::load(term, entry)) return TermLoad::unknown;
    c = TermCodes{};
    for (const StringCapability& cap : stringCapabilities) {
        std::string value = stringCap(entry, cap.name);
        if (!value.empty() || !cap.hasDefault) c.*cap.member = value;
    }
    c.backColourErase = terminfo::flag(entry, "bce") || erasesInBackground(term, fromEnvironment);
    c.autoWrap = terminfo::flag(entry, "am");
    c.wrapGlitch = terminfo::flag(entry, "xenl");

    int colours = terminfo::number(entry, "colors");
    std::string setaf = stringCap(entry, "setaf"), setab = stringCap(entry, "setab");
    c.colours = setaf.empty() || setab.empty() ? 0 : colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
    for (int i = 0; i < c.colours; ++i) {
        c.foreground[i] = withParameters(setaf, i);
        c.background[i] = withParameters(setab, i);
    }
    c.combinedSgr = findCombinedSgr(c);
    c.ansiCursor = withParameters(c.cursorTo, 4, 9) == "\033[5;10H" &&
                   withParameters(c.cursorTo, 0, 0) == "\033[1;1H" &&
                   withParameters(c.cursorTo, 99, 79) == "\033[100;80H";
    // A terminal that cannot clear its screen or address a cell cannot show one.
    return c.cursorTo.empty() || c.clearScreen.empty() ? TermLoad::unable : TermLoad::ok;
}

}  // namespace host
