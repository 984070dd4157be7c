// What a terminal understands, read once from its terminfo entry
// (terminal_codes.cpp): the codes the screen writer sends, and whether the
// terminal takes them in the shorter forms it looks for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct TermCodes {
    std::string enterScreen, leaveScreen;  // smcup, rmcup
    std::string clearScreen;               // clear: home, then erase everything
    std::string cursorTo;                  // cup (row, column), from 0
    std::string home;                      // home
    std::string columnTo, rowTo;           // hpa, vpa (optional)
    std::string right;                     // cuf (n) (optional)
    std::string carriageReturn = "\r";     // cr
    std::string eraseLineEnd;              // el (optional)
    std::string region;                    // csr (top, bottom) (optional)
    std::string scrollUp, scrollDown;      // ind, ri (optional)
    std::string scrollUpBy, scrollDownBy;  // indn, rin (n) (optional)
    std::string hideCursor, showCursor;    // civis, cnorm (optional)
    std::string cursorShape, shapeReset;   // Ss (style), Se (optional)
    std::string bell = "\a";               // bel
    std::string wrapOff, wrapOn;           // rmam, smam (optional)
    std::string reset;                     // sgr0
    std::string bold, blink, underline, reverse;  // (optional)
    std::array<std::string, 16> foreground, background;  // setaf / setab expanded
    int colours = 0;                       // 16, 8, or 0 for none
    bool backColourErase = false;          // bce: erasing fills with the set background
    bool autoWrap = false, wrapGlitch = false;  // am, xenl
    // Every attribute and colour is one "ESC [ params m": the parameters of
    // several can go out in one sequence.
    bool combinedSgr = false;
    // The cursor is addressed as ESC [ row ; column H (from 1), so ESC [ row H
    // reaches the row's first column.
    bool ansiCursor = false;
    std::string boldParam, blinkParam, underlineParam, reverseParam;
    std::array<std::string, 16> foregroundParam, backgroundParam;
};

enum class TermLoad : std::uint8_t {
    ok,
    unknown,  // no terminfo entry of that name
    unable,   // the terminal cannot clear its screen or move the cursor to a cell
};

// The codes of the terminal type `term` (nullptr: TERM).
TermLoad loadTermCodes(const char* term, TermCodes& codes);

// A capability with the parameters a and b put in, as the terminfo library
// puts them (terminfo::expandInto, the whole parameter language of
// terminfo(5)), into out; gives the length, at most room (a longer result
// is cut).
std::size_t withParametersInto(const std::string& capability, int a, int b, char* out, std::size_t room);
// The same as a string, for codes worked out once.
std::string withParameters(const std::string& capability, int a, int b = 0);

}  // namespace host
