// The reader's top floor: the program entry, the main loop with its two
// key tables, and the moves through the manuscript.
//
// The floors, top down; each calls only the floors below it:
//   reader/     the entry, the main loop, the key tables, the moves
//   print/      the print job                           (features)
//   navigate/   jumps, the input field, find
//   present/    the pages, the status row, the help box
//   screen/     video memory, the cursor, display set-up
//   viewer/     the manuscript block and its format, the index, the state,
//               the run-time console                    (ground floor)
//   seam/pc.hpp the PC the reader runs on
#pragma once

#include "viewer/state.hpp"

namespace reader {

// The one ViewerState of the running program.
extern viewer::ViewerState viewerState;

// Program entry: starts the run time, the video and cursor layers, puts
// every setting back to its start value, then runs the viewer. Never returns:
// the program ends through haltProgram.
[[noreturn]] void programEntry();

// Start-up and the main loop, on a state and settings at their start
// values (programEntry puts them there); ends the program itself.
[[noreturn]] void runViewer(viewer::ViewerState& s);

// The moves; each tests its condition first and does nothing when it fails.
void lineDown(viewer::ViewerState& s);
void lineUp(viewer::ViewerState& s);
void pageDown(viewer::ViewerState& s);
void pageUp(viewer::ViewerState& s);
void goHome(viewer::ViewerState& s);
void goEnd(viewer::ViewerState& s);

// Does what the key in s.ch (as the main loop reads it: upper-cased) does,
// by the table of extended keys when viewer::extendedKey, else by the table
// of plain keys; a key in neither does nothing.
void dispatchKey(viewer::ViewerState& s);

}  // namespace reader
