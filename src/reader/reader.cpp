/*
 * Starts the program on fresh settings and then serves one key after another. programEntry resets
 * the globals, sets up video and cursor, and hands the rebuilt state to runViewer. The loop there
 * has no exit of its own: the quit key ends the program through shutdownDisplay.
 */
#include "reader/reader.hpp"

#include <memory>

#include "navigate/field.hpp"
#include "navigate/find.hpp"
#include "present/render.hpp"
#include "present/status.hpp"
#include "print/print.hpp"
#include "screen/cursor.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

namespace reader {

viewer::ViewerState viewerState;

namespace {

void resetProgramSettings() {
    viewer::printAllowed = false;
    viewer::fileAllowed = false;
    viewer::pickCount = 0;
    viewer::outOfRangeReads = 0;
    screen::display = {};
    present::render = {};
    navigate::field = {};
    navigate::find = {};
    print::job = {};
}

}  // namespace

void programEntry() {
    viewer::initRunTime();
    resetProgramSettings();
    screen::initDirectVideo();
    screen::initCursor();
    // Made again in place: a temporary of this size would take stack pages.
    std::destroy_at(&viewerState);
    std::construct_at(&viewerState);
    runViewer(viewerState);
}

void runViewer(viewer::ViewerState& s) {
    s.text = viewer::manuscript.manuscriptText;
    // A bad colour number ends the program here.
    screen::setupDisplay(s);
    viewer::buildIndex(s);
    if (s.bodyStart > 1) present::drawTitle(s);
    present::drawKeyBar();
    s.lineNo = 0;
    present::drawPage(s);
    for (;;) {
        present::showPosition(s);
        // Scan codes are upper-cased too: 118 arrives as 86, so the key table lists it through
        // readAs.
        s.ch = viewer::upCase(viewer::readKeyCode());
        dispatchKey(s);
    }
}

}  // namespace reader
