// Fixtures shared by the scenario tests: manuscripts written byte by byte,
// a look at which manuscript line a screen row shows, cells painted over
// between two keys, and a scratch folder for files.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/script.hpp"
#include "pc/machine.hpp"

namespace fixtures {

// Runs the program until it first waits for a key: the display is set up,
// the manuscript indexed, the title, key bar, first page and position drawn.
inline void startViewer(host::ScriptHost& h) { h.run(std::vector<host::Batch>{}); }

// A body of `count` lines "Line 001", "Line 002", ... each closed by a line
// end, after the header line `header` (written with its line end; none when
// empty).
inline std::string numberedLines(int count, std::string_view header = "#Fixture") {
    std::string text;
    if (!header.empty()) {
        text += header;
        text += '\r';
    }
    char line[32];
    for (int n = 1; n <= count; ++n) {
        std::snprintf(line, sizeof line, "Line %03d\r", n);
        text += line;
    }
    return text;
}

// The character of the cells painted between two keys (below).
inline constexpr std::uint8_t paintChar = 0xFE;
inline constexpr std::uint8_t paintAttr = 0x5A;

// The number of the "Line NNN" that a row shows; 0 for a blank row and -1
// for a row that shows anything else. Painted cells count as blanks.
inline int lineOnRow(const host::Snapshot& s, int row) {
    std::string text = s.row(row);
    for (char& c : text)
        if (static_cast<std::uint8_t>(c) == paintChar) c = ' ';
    if (text.find_first_not_of(' ') == std::string::npos) return 0;
    std::size_t at = text.find("Line ");
    if (at == std::string::npos || at + 8 > text.size()) return -1;
    if (text.find_first_not_of(' ', at + 8) != std::string::npos) return -1;
    return std::stoi(text.substr(at + 5, 3));
}

// Cells that no key which "does nothing" may touch: one in the title row,
// one in the middle of the view, one in the key bar clear of the position
// marks (columns 1..7 and 76..80) but under every prompt that starts in
// column 1. A redraw of any of these rows wipes the painted cell.
struct PaintedCell {
    int column, row;
};
inline PaintedCell paintedCells(int rows, int k) {
    const PaintedCell cells[] = {{79, 1}, {60, rows / 2}, {12, rows}};
    return cells[k];
}
inline constexpr int paintedCellCount = 3;

// Has the script host paint those cells when the reader waits before batch
// `batch` goes in (0 = before the first batch): the snapshot before that
// batch shows them, and a later snapshot shows which survived.
inline void paintBefore(host::ScriptConfig& cfg, int batch) {
    auto waits = std::make_shared<int>(0);
    cfg.onWait = [waits, batch](host::ScriptHost& h) {
        if ((*waits)++ != batch) return;
        pc::Machine& m = h.machine();
        for (int k = 0; k < paintedCellCount; ++k) {
            PaintedCell c = paintedCells(m.rows(), k);
            m.storeWord(m.videoSegment(), static_cast<std::uint16_t>(pc::cellOffset(c.column - 1, c.row - 1)),
                        pc::word(paintAttr, paintChar));
        }
    };
}
inline bool painted(const host::Snapshot& s, PaintedCell c) {
    return s.charAt(c.column, c.row) == paintChar && s.attrAt(c.column, c.row) == paintAttr;
}

// A fresh folder for the files of one test, removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view name) {
        static std::atomic<int> serial{0};
        path_ = std::filesystem::temp_directory_path() /
                ("folio-" + std::string(name) + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path() const { return path_.string(); }
    std::string file(std::string_view name) const { return (path_ / name).string(); }
    std::string read(std::string_view name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void write(std::string_view name, std::string_view bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    bool exists(std::string_view name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

}  // namespace fixtures
