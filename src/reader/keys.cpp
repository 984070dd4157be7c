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

// What a key does. Named rather than pointed to: the main loop then calls
// each command directly, which keeps the web page's module from treating
// every command as one that may wait.
enum class Command : std::uint8_t {
    lineDown, lineUp, pageDown, pageUp, goHome, goEnd, help, pick, jumpFromPage, quit, find, repeatFind, printOrSave
};

// The keys from `first` to `last`, what they do, and for a pick its number.
struct KeyCommand {
    std::uint8_t first, last;
    Command command;
    std::uint8_t pick = 0;
};
constexpr KeyCommand key(std::uint8_t code, Command command, std::uint8_t pick = 0) {
    return {code, code, command, pick};
}

constexpr std::uint8_t codeSpace = ' ';
constexpr std::uint8_t codeEsc = 27;

constexpr KeyCommand extendedKeys[] = {
    key(pc::scanDown, Command::lineDown),
    key(codeSpace, Command::lineDown),  // Alt+D: its scan code is the character code of Space
    key(pc::scanUp, Command::lineUp),
    key(pc::scanPageDown, Command::pageDown),
    key(pc::scanPageUp, Command::pageUp),
    key(pc::scanHome, Command::goHome),
    key(pc::scanCtrlPageUp, Command::goHome),
    key(pc::scanEnd, Command::goEnd),
    key(pc::readAs(pc::scanCtrlPageDown), Command::goEnd),  // 118, read as 86
    key(pc::scanF1, Command::help),
    key(pc::scanAlt0, Command::pick, 0),
    // Alt+1..3 are read as 88..90, the codes of Shift+F5..F7, which pick too.
    key(pc::readAs(pc::scanAlt1), Command::pick, 1),
    key(pc::readAs(pc::scanAlt1 + 1), Command::pick, 2),
    key(pc::readAs(pc::scanAlt1 + 2), Command::pick, 3),
    key(pc::scanAlt4, Command::pick, 4),
    key(pc::scanAlt4 + 1, Command::pick, 5),
    key(pc::scanAlt4 + 2, Command::pick, 6),
    key(pc::scanAlt4 + 3, Command::pick, 7),
    key(pc::scanAlt4 + 4, Command::pick, 8),
    key(pc::scanAlt9, Command::pick, 9),
};

constexpr KeyCommand plainKeys[] = {
    key(codeSpace, Command::lineDown),
    key(codeEsc, Command::quit),
    {'1', '9', Command::jumpFromPage},
    key('F', Command::find),
    key('R', Command::repeatFind),
    key('P', Command::printOrSave),
};

template <std::size_t N>
const KeyCommand* commandFor(const KeyCommand (&table)[N], std::uint8_t code) {
    for (const KeyCommand& k : table) {
        if (code >= k.first && code <= k.last) return &k;
    }
    return nullptr;
}

// Only where the header line allows printing or saving.
void printOrSave(ViewerState& s) {
    if (!viewer::printAllowed && !viewer::fileAllowed) return;
    print::printJob(s);
    present::drawKeyBar();
}

void run(const KeyCommand& k, ViewerState& s) {
    switch (k.command) {
        case Command::lineDown: lineDown(s); break;
        case Command::lineUp: lineUp(s); break;
        case Command::pageDown: pageDown(s); break;
        case Command::pageUp: pageUp(s); break;
        case Command::goHome: goHome(s); break;
        case Command::goEnd: goEnd(s); break;
        case Command::help: present::showHelp(s); break;
        case Command::pick: navigate::jumpToPick(s, k.pick); break;
        case Command::jumpFromPage: navigate::jumpFromPage(s); break;
        case Command::quit: screen::shutdownDisplay(s); break;
        case Command::find: navigate::findCommand(s, 'F'); break;
        case Command::repeatFind: navigate::findCommand(s, 'R'); break;
        case Command::printOrSave: printOrSave(s); break;
    }
}

}  // namespace

void dispatchKey(ViewerState& s) {
    const KeyCommand* k = viewer::extendedKey ? commandFor(extendedKeys, s.ch) : commandFor(plainKeys, s.ch);
    if (k) run(*k, s);
}

}  // namespace reader
