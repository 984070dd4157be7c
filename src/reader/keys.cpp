// The main loop's two key tables, and the one lookup through them: the
// extended keys by scan code, the plain keys by character, each code as
// the main loop reads it, upper-cased (pc::readAs). A key in neither
// table does nothing.
#include <cstddef>

#include "navigate/find.hpp"
#include "navigate/jump.hpp"
#include "pc/keyboard.hpp"
#include "present/help.hpp"
#include "present/status.hpp"
#include "print/print.hpp"
#include "reader/reader.hpp"
#include "screen/display.hpp"
#include "viewer/console.hpp"

namespace reader {
namespace {

using viewer::ViewerState;
using Command = void (*)(ViewerState&);

// The keys from `first` to `last` and what they do.
struct KeyCommand {
    std::uint8_t first, last;
    Command command;
};
constexpr KeyCommand key(std::uint8_t code, Command command) { return {code, code, command}; }

constexpr std::uint8_t codeSpace = ' ';
constexpr std::uint8_t codeEsc = 27;

template <std::uint8_t n>
void pick(ViewerState& s) {
    navigate::jumpToPick(s, n);
}

void find(ViewerState& s) { navigate::findCommand(s, 'F'); }
void repeatFind(ViewerState& s) { navigate::findCommand(s, 'R'); }

// Only where the header line allows printing or saving.
void printOrSave(ViewerState& s) {
    if (!viewer::printAllowed && !viewer::fileAllowed) return;
    print::printJob(s);
    present::drawKeyBar();
}

constexpr KeyCommand extendedKeys[] = {
    key(pc::scanDown, lineDown),
    key(codeSpace, lineDown),  // Alt+D: its scan code is the character code of Space
    key(pc::scanUp, lineUp),
    key(pc::scanPageDown, pageDown),
    key(pc::scanPageUp, pageUp),
    key(pc::scanHome, goHome),
    key(pc::scanCtrlPageUp, goHome),
    key(pc::scanEnd, goEnd),
    key(pc::readAs(pc::scanCtrlPageDown), goEnd),  // 118, read as 86
    key(pc::scanF1, present::showHelp),
    key(pc::scanAlt0, pick<0>),
    // Alt+1..3 are read as 88..90, the codes of Shift+F5..F7, which pick too.
    key(pc::readAs(pc::scanAlt1), pick<1>),
    key(pc::readAs(pc::scanAlt1 + 1), pick<2>),
    key(pc::readAs(pc::scanAlt1 + 2), pick<3>),
    key(pc::scanAlt4, pick<4>),
    key(pc::scanAlt4 + 1, pick<5>),
    key(pc::scanAlt4 + 2, pick<6>),
    key(pc::scanAlt4 + 3, pick<7>),
    key(pc::scanAlt4 + 4, pick<8>),
    key(pc::scanAlt9, pick<9>),
};

constexpr KeyCommand plainKeys[] = {
    key(codeSpace, lineDown),
    key(codeEsc, screen::shutdownDisplay),
    {'1', '9', navigate::jumpFromPage},
    key('F', find),
    key('R', repeatFind),
    key('P', printOrSave),
};

template <std::size_t N>
Command commandFor(const KeyCommand (&table)[N], std::uint8_t code) {
    for (const KeyCommand& k : table) {
        if (code >= k.first && code <= k.last) return k.command;
    }
    return nullptr;
}

}  // namespace

void dispatchKey(ViewerState& s) {
    Command command = viewer::extendedKey ? commandFor(extendedKeys, s.ch) : commandFor(plainKeys, s.ch);
    if (command) command(s);
}

}  // namespace reader
