// The reader under arbitrary input: turns a byte string into a machine
// (adapter, rows, printer), a valid manuscript and a key stream, runs the
// whole program on the script host and checks, every time the reader is
// back in its main loop waiting for a key, that the view agrees with the
// text. Used by the fuzz target and by the regression tests, which replay
// the inputs the fuzzer once broke the reader with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>


#include "host/script/script.hpp"
#include "pc/machine.hpp"
#include "present/render.hpp"
#include "screen/display.hpp"
#include "viewer/console.hpp"
#include "viewer/manuscript.hpp"
#include "viewer/state.hpp"
#include "reader/reader.hpp"

// The checks run after every key and cost more than the reader's own
// work; the fuzzer need not learn their branches.
#if defined(__clang__)
#define FOLIO_FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define FOLIO_FUZZ_UNTRACED
#endif

namespace fuzzing {

using viewer::isHeaderKind;
using viewer::maxBodyLineEnds;
using viewer::maxLineColumns;
using viewer::maxTitleColumns;
using viewer::tabWidth;
inline constexpr std::size_t maxKeys = 1500;

// Makes any byte string a manuscript that keeps the rules of the format:
// 1 to 19999 bytes, a header line closed by a line end with a title of at
// most 79 columns, at most 6998 body line ends, no body line wider than 80
// columns. A line end goes in wherever a byte would not fit; nothing else
// changes, so markers, style codes and every other byte stay as the fuzzer
// chose them (a marker that names no line is a case the reader reports).
inline std::string makeValidManuscript(std::string_view raw) {
    std::string out;
    std::size_t i = 0;
    if (!raw.empty() && isHeaderKind(static_cast<std::uint8_t>(raw[0]))) {
        out.push_back(raw[0]);
        unsigned columns = 0;
        for (i = 1; i < raw.size() && raw[i] != viewer::lineEnd; ++i) {
            unsigned w = raw[i] == viewer::tabByte ? tabWidth : 1;
            if (columns + w > maxTitleColumns) break;
            columns += w;
            out.push_back(raw[i]);
        }
        out.push_back(viewer::lineEnd);
        if (i < raw.size() && raw[i] == viewer::lineEnd) ++i;
    }
    std::size_t lineEnds = 0;
    unsigned columns = 0;
    bool inMarker = false;  // the digits right after a marker are hidden
    for (; i < raw.size() && out.size() < viewer::maxTextLength; ++i) {
        auto b = static_cast<std::uint8_t>(raw[i]);
        unsigned w = 1;
        if (b == viewer::lineEnd) {
            if (lineEnds == maxBodyLineEnds) break;
            ++lineEnds;
            out.push_back(viewer::lineEnd);
            columns = 0;
            inMarker = false;
            continue;
        }
        if (b == viewer::tabByte) w = tabWidth;
        else if (viewer::isStyleCode(b) || b == viewer::pickMarker) w = 0;
        else if (inMarker && viewer::isDigitByte(b)) w = 0;
        inMarker = b == viewer::pickMarker || (inMarker && viewer::isDigitByte(b));
        if (columns + w > maxLineColumns) {
            if (lineEnds == maxBodyLineEnds) break;
            ++lineEnds;
            out.push_back(viewer::lineEnd);
            columns = 0;
            if (out.size() >= viewer::maxTextLength) break;
        }
        columns += w;
        out.push_back(static_cast<char>(b));
    }
    if (out.empty()) out.push_back(' ');
    if (out.size() > viewer::maxTextLength) out.resize(viewer::maxTextLength);
    return out;
}

// The keys a byte of the key stream stands for, the reader's keys first.
inline const std::vector<host::Key>& keyTable() {
    namespace k = host::keys;
    static const std::vector<host::Key> table = [] {
        std::vector<host::Key> t = {k::esc,      k::enter,    k::backspace, k::tab,        k::space,
                                    k::up,       k::down,     k::left,      k::right,      k::pageUp,
                                    k::pageDown, k::home,     k::end,       k::ins,        k::del,
                                    k::f1,       k::ctrlPageUp, k::ctrlPageDown};
        for (int d = 0; d <= 9; ++d) t.push_back(k::alt(d));
        for (char c : std::string_view("123456789FRPYNSAEfrpyn$-+0")) t.push_back(k::ch(c));
        return t;
    }();
    return table;
}

struct ReaderCase {
    host::ScriptConfig config;
    std::vector<host::Batch> batches;
};

// Input layout: adapter, rows, machine flags, colour number, two bytes of
// raw manuscript length (little-endian), the raw manuscript, then the keys.
// A key byte below the table size is a key of the table; 0xF0..0xFB make
// the next key arrive after 2^n empty polls (in the middle of long work);
// 0xFC is Ctrl+Break; 0xFD c s is any BIOS key (character, scan code);
// every other byte is typed as the character (byte & 0x7F) | 0x20.
inline ReaderCase decodeReaderCase(const std::uint8_t* data, std::size_t size) {
    ReaderCase rc;
    auto take = [&](std::size_t& at) -> std::uint8_t { return at < size ? data[at++] : 0; };
    std::size_t at = 0;
    rc.config.adapter = static_cast<pc::Adapter>(take(at) % 5);
    std::uint8_t rowsByte = take(at);
    static constexpr int usualRows[] = {25, 28, 43, 50};
    rc.config.rows = rowsByte < 128 ? usualRows[rowsByte % 4] : 25 + rowsByte % 76;
    std::uint8_t flags = take(at);
    static constexpr std::uint8_t statuses[] = {0x90, 0x10, 0xB0, 0x98};  // ready, busy, out of paper, error
    rc.config.printerStatus = statuses[flags & 3];
    rc.config.printerWritesFail = (flags & 4) != 0;
    static constexpr std::uint8_t startAttrs[] = {0x07, 0x1E, 0x70, 0x8F};
    rc.config.startAttr = startAttrs[(flags >> 3) & 3];
    std::uint8_t colour = take(at);
    if (flags & 0x20) rc.config.commandLine = std::to_string(colour % 24);
    else if (flags & 0x40) rc.config.commandLine = std::string(1, static_cast<char>('!' + colour % 90));
    std::size_t rawLength = take(at);
    rawLength |= static_cast<std::size_t>(take(at)) << 8;
    std::size_t left = at < size ? size - at : 0;
    if (rawLength > left) rawLength = left;
    rc.config.manuscript = makeValidManuscript(
        std::string_view(reinterpret_cast<const char*>(data + at), rawLength));
    at += rawLength;

    const auto& table = keyTable();
    std::uint32_t afterPolls = 0;
    while (at < size && rc.batches.size() < maxKeys) {
        std::uint8_t b = data[at++];
        host::Key key{};
        if (b < table.size()) {
            key = table[b];
        } else if (b >= 0xF0 && b <= 0xFB) {
            afterPolls = 1u << (b - 0xF0);
            continue;
        } else if (b == 0xFC) {
            key = host::keys::ctrlBreak;
        } else if (b == 0xFD) {
            std::uint8_t c = take(at);
            key = host::Key{c, take(at)};
            if (key.character == host::keys::ctrlBreak.character && key.scan == host::keys::ctrlBreak.scan) continue;
        } else {
            key = host::keys::ch(static_cast<char>((b & 0x7F) | 0x20));
        }
        rc.batches.push_back(host::Batch{{key}, afterPolls});
        afterPolls = 0;
    }
    return rc;
}

// Where the lines of the text start and what a row shows, worked out from
// the text alone, without the reader's index.
struct TextModel {
    std::string text;
    std::uint32_t bodyStart = 1;
    std::vector<std::uint32_t> lineStart{0};  // 1-based; lineStart[k] for k = 1..lastLine
    std::uint32_t lastLine = 0;
    bool endsWithLineEnd = false;

    explicit TextModel(std::string t) : text(std::move(t)) {
        if (isHeaderKind(byte(1))) bodyStart = static_cast<std::uint32_t>(text.find(viewer::lineEnd) + 2);
        std::uint32_t textEnd = static_cast<std::uint32_t>(text.size());
        endsWithLineEnd = byte(textEnd) == viewer::lineEnd;
        std::uint32_t p = bodyStart;
        while (p <= textEnd) {
            lineStart.push_back(p);
            while (p <= textEnd && byte(p) != viewer::lineEnd) ++p;
            ++p;
        }
        lastLine = static_cast<std::uint32_t>(lineStart.size() - 1);
    }
    std::uint8_t byte(std::uint32_t p) const {
        return p >= 1 && p <= text.size() ? static_cast<std::uint8_t>(text[p - 1]) : ' ';
    }
    // The position after line k and its line end (k = 0: the body's start).
    std::uint32_t after(std::uint32_t k) const {
        if (k == 0) return bodyStart;
        if (k < lastLine) return lineStart[k + 1];
        return static_cast<std::uint32_t>(text.size()) + 1;
    }
    // Row 1: the header line without its kind byte and line end, tabs as
    // 8 blanks, up to column 79; column 80 is always blank.
    std::string title() const {
        std::string r;
        for (std::uint32_t p = 2; p + 2 <= bodyStart; ++p) {
            std::uint8_t b = byte(p);
            if (b == viewer::tabByte) r.append(tabWidth, ' ');
            else r.push_back(static_cast<char>(b));
        }
        r.resize(maxTitleColumns, ' ');
        return r + ' ';
    }

    // The 80 characters of a row showing line k.
    FOLIO_FUZZ_UNTRACED std::string row(std::uint32_t k, unsigned indent) const {
        std::string r(indent, ' ');
        if (k >= 1 && k <= lastLine) {
            std::uint32_t p = lineStart[k];
            while (p <= text.size() && byte(p) != viewer::lineEnd && r.size() < maxLineColumns) {
                std::uint8_t b = byte(p++);
                if (b == viewer::tabByte) r.append(tabWidth, ' ');
                else if (b == viewer::pickMarker) {
                    while (viewer::isDigitByte(byte(p))) ++p;
                } else if (!viewer::isStyleCode(b)) r.push_back(static_cast<char>(b));
            }
        } else {
            r.clear();
        }
        r.resize(maxLineColumns, ' ');
        return r;
    }
};

// What the checks between two keys keep from one wait to the next.
struct ViewChecker {
    const TextModel& model;
    std::string failure;
    std::size_t outputSeen = 0;
    bool indexChecked = false;
    std::vector<std::string> rowCache;  // rendered rows by line, at the current indent
    unsigned cachedIndent = 0;

    void fail(const std::string& what) {
        if (failure.empty()) failure = what;
    }

    FOLIO_FUZZ_UNTRACED const std::string& wantedRow(std::uint32_t k, unsigned indent) {
        if (rowCache.empty() || indent != cachedIndent) {
            rowCache.assign(model.lastLine + 2, std::string());
            cachedIndent = indent;
        }
        std::uint32_t slot = k <= model.lastLine ? k : model.lastLine + 1;
        if (rowCache[slot].empty()) rowCache[slot] = model.row(k, indent);
        return rowCache[slot];
    }

    FOLIO_FUZZ_UNTRACED bool rowShows(host::ScriptHost& h, unsigned row, const std::string& want) {
        const std::uint8_t* cells = h.machine().videoMemory() + pc::cellOffset(0, static_cast<int>(row) - 1);
        for (unsigned c = 0; c < maxLineColumns; ++c) {
            if (cells[2 * c] != static_cast<std::uint8_t>(want[c])) return false;
        }
        return true;
    }

    FOLIO_FUZZ_UNTRACED void onWait(host::ScriptHost& h) {
        if (viewer::outOfRangeReads != 0) fail("a read outside the manuscript text");
        if (h.machine().counters.rejectedStores != 0) fail("a video store outside video memory");
        // The main loop writes the bottom line's number to standard output,
        // leaving the cursor at column 80 of the bottom row, right before it
        // waits; a dialogue waiting for its keys has written nothing since.
        std::string_view fresh = std::string_view(h.output()).substr(outputSeen);
        outputSeen = h.output().size();
        const viewer::ViewerState& s = reader::viewerState;
        viewer::String number = viewer::numberToString(s.lineNo, 4);
        std::string_view shown(reinterpret_cast<const char*>(number.data()), number.length());
        int rows = screen::display.screenRows;
        bool mainLoop = fresh.size() >= shown.size() && fresh.substr(fresh.size() - shown.size()) == shown &&
                        h.machine().cursorColumn() == 79 && h.machine().cursorRow() == rows - 1;
        if (!mainLoop) return;

        if (!indexChecked) {
            indexChecked = true;
            if (s.lastLine != model.lastLine) fail("lastLine is not the number of body lines");
            for (std::uint32_t k = 1; k <= model.lastLine && k <= s.lastLine; ++k) {
                if (s.lineStart[k] != model.lineStart[k]) {
                    fail("lineStart[" + std::to_string(k) + "] is not where the line starts");
                    break;
                }
            }
        }
        if (h.machine().openFiles() != 0) fail("a file is still open in the main loop");
        unsigned viewRows = static_cast<unsigned>(rows - 2);
        if (s.lineNo < viewRows) {
            fail("lineNo " + std::to_string(s.lineNo) + " is above the first page's bottom");
            return;
        }
        std::uint32_t top = s.lineNo - viewRows + 1;
        if (top > (model.lastLine > 0 ? model.lastLine : 1)) {
            fail("the top line " + std::to_string(top) + " lies past the last line");
            return;
        }
        // After a redraw drawPos is past the bottom line of text; after a
        // scroll towards the start, past the new top line. A last line
        // without a line end leaves it one further. The rows past the end
        // of the text are drawn as text (so blank, one byte on each) while
        // ch holds 72, the Up arrow's code: the last byte drawn, or a key
        // 'H', leaves it there.
        std::uint32_t bottomText = s.lineNo < model.lastLine ? s.lineNo : model.lastLine;
        std::uint32_t textEnd = static_cast<std::uint32_t>(model.text.size());
        std::uint32_t pastEnd = s.lineNo > model.lastLine ? s.lineNo - model.lastLine : 0;
        bool lastOpen = !model.endsWithLineEnd;
        bool agrees = s.drawPos == model.after(bottomText) || s.drawPos == model.after(top) ||
                      (lastOpen && (bottomText == model.lastLine || top == model.lastLine) &&
                       s.drawPos == textEnd + 2) ||
                      (pastEnd > 0 && s.drawPos > textEnd && s.drawPos <= textEnd + 2 + pastEnd);
        if (!agrees) {
            fail("drawPos " + std::to_string(s.drawPos) + " is not after the bottom line " + std::to_string(s.lineNo) +
                 " or the top line " + std::to_string(top));
        }
        std::string mark = h.row(rows).substr(0, 7);
        if (mark != (s.lineNo >= s.lastLine ? " End   " : " More..")) {
            fail("the bottom row shows [" + mark + "] with lineNo " + std::to_string(s.lineNo) + " and lastLine " +
                 std::to_string(s.lastLine));
        }
        if (model.bodyStart > 1 && h.row(1) != model.title()) {
            fail("row 1 shows [" + h.row(1) + "] instead of the title [" + model.title() + "]");
        }
        for (unsigned r = 2; r + 1 <= static_cast<unsigned>(rows); ++r) {
            std::uint32_t k = top + r - 2;
            const std::string& want = wantedRow(k, present::render.leftIndent);
            if (!rowShows(h, r, want)) {
                fail("row " + std::to_string(r) + " does not show line " + std::to_string(k) + ": [" +
                     h.row(static_cast<int>(r)) + "] instead of [" + want + "]");
                return;
            }
        }
    }
};

// Runs one case; returns an empty string when every check held, else what
// went wrong first.
inline std::string runReaderCase(ReaderCase rc) {
    const TextModel model(rc.config.manuscript);
    ViewChecker checker{model, {}, 0, false, {}, 0};
    rc.config.keepSnapshots = false;
    rc.config.onWait = [&checker](host::ScriptHost& h) { checker.onWait(h); };
    std::vector<host::Batch> batches = std::move(rc.batches);
    host::ScriptHost h(rc.config);
    h.run(std::move(batches));
    if (h.halted() && h.exitCode() != 0 && h.exitCode() != viewer::breakExitCode) {
        checker.fail("the program ended with exit code " + std::to_string(h.exitCode()));
    }
    if (!h.halted() && !h.ended()) checker.fail("the run stopped neither by the reader nor for want of keys");
    if (viewer::outOfRangeReads != 0) checker.fail("a read outside the manuscript text");
    if (h.machine().counters.rejectedStores != 0) checker.fail("a video store outside video memory");
    return checker.failure;
}

inline std::string runReaderInput(const std::uint8_t* data, std::size_t size) {
    return runReaderCase(decodeReaderCase(data, size));
}

}  // namespace fuzzing
