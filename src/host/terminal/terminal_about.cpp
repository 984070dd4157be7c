// The two words the terminal reader answers for itself, before the reader
// sees its command line: --help and --version, each as the one parameter.
// Every other command line is the reader's (a colour number, or its
// message). The DOS reader and the web page have no such words.
#include <cstring>

#include "host/terminal/terminal.hpp"

#ifndef FOLIO_VERSION
#define FOLIO_VERSION "unknown"
#endif

namespace host {
namespace {

constexpr const char* helpText =
    "usage: folio [COLOUR]\n"
    "\n"
    "Shows the manuscript this reader carries, a page at a time, in this\n"
    "terminal. COLOUR is a colour scheme from 0 to 18; any other single\n"
    "parameter is answered with \"Valid colours 0..18\".\n"
    "\n"
    "Keys: Down, Up and Space a line; PgDn and PgUp a page; Home and End the\n"
    "first and last page; 1..9 a contents entry; Alt+1..Alt+9 a menu pick,\n"
    "Alt+0 the main menu; F find, R find again; P print or save; F1 help;\n"
    "Esc leave.\n"
    "\n"
    "Settings: FOLIO_ADAPTER (mda, cga, ega, mcga, vga), FOLIO_ROWS (25 to 100),\n"
    "FOLIO_PRINTER (a file path, or |command), NO_COLOR (the monochrome\n"
    "adapter's looks in the terminal's own colours, unless FOLIO_ADAPTER is\n"
    "set), TERM.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version and the licence\n"
    "\n"
    "More in man folio.\n";

// What the program holds of other projects, whose notices go with it.
#ifdef FOLIO_CARRIES_MUSL
#define FOLIO_CARRIED                                                                  \
    "It carries the musl C library (MIT; Copyright (c) 2005-2020 Rich Felker,\n"      \
    "et al.) and terminal descriptions of ncurses (MIT/X11; Copyright (c)\n"          \
    "1998-2018 Free Software Foundation, Inc., 1996-2021 Thomas E. Dickey).\n"
#else
#define FOLIO_CARRIED                                                                  \
    "It carries terminal descriptions of ncurses (MIT/X11; Copyright (c)\n"           \
    "1998-2018 Free Software Foundation, Inc., 1996-2021 Thomas E. Dickey).\n"
#endif

constexpr const char* versionText =
    "folio " FOLIO_VERSION "\n"
    "Copyright (c) 2026 the Folio authors\n"
    "SPDX-License-Identifier: MIT\n" FOLIO_CARRIED
    "The notices are in Folio's copyright file (share/doc/folio/copyright).\n";

}  // namespace

const char* aboutText(int argc, char** argv) {
    if (argc != 2) return nullptr;
    if (std::strcmp(argv[1], "--help") == 0) return helpText;
    if (std::strcmp(argv[1], "--version") == 0) return versionText;
    return nullptr;
}

}  // namespace host
