#include "pc/machine.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace pc {

Machine::Machine(Host& host, const MachineConfig& config) : host_(host), config_(config) {
    video_.assign(config_.adapter == Adapter::mda ? monoMemorySize : colourMemorySize, 0);
    bios_.powerOn(config_.adapter, video_.data(), config_.rows, config_.startAttr);
}

void Machine::halt(int exitCode) {
    host_.halt(*this, exitCode);
    std::abort();  // a host's halt never comes back
}

// Files still open stay the host's to close: it may be gone already.
Machine::~Machine() {
    if (attachedMachine == this) attachedMachine = nullptr;
}

std::size_t Machine::videoMemorySize() const { return video_.size(); }

std::uint8_t cellIn(const std::uint8_t* video, std::size_t size, int column, int row, CellPart part) {
    int at = cellOffset(column - 1, row - 1) + static_cast<int>(part);
    return at >= 0 && static_cast<std::size_t>(at) < size ? video[static_cast<std::size_t>(at)] : 0;
}

std::uint8_t Machine::cellChar(int column, int row) const {
    return cellIn(video_.data(), video_.size(), column, row, CellPart::character);
}

std::uint8_t Machine::cellAttr(int column, int row) const {
    return cellIn(video_.data(), video_.size(), column, row, CellPart::attribute);
}

bool Machine::cursorVisible() const { return cursorShown(bios_.cursorStart, bios_.cursorEnd, config_.adapter); }

void VideoChanges::clear() {
    if (topRow <= bottomRow) {
        auto rows = static_cast<std::size_t>(bottomRow - topRow + 1);
        std::memset(first + topRow, none, rows);
        std::memset(last + topRow, 0, rows);
    }
    topRow = trackedRows;
    bottomRow = -1;
    scrollCount = 0;
    all = any = false;
}

void Machine::storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    if (segment != videoSegment() || offset >= video_.size()) {
        ++counters.rejectedStores;
        return;
    }
    ++counters.byteStores;
    if (!interruptFlag_) ++counters.storesWithInterruptsOff;
    if (video_[offset] == value) return;
    video_[offset] = value;
    int column = offset % 160 / 2;
    changes_.mark(offset / 160, column, column);
}

void Machine::storeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    if (segment != videoSegment() || static_cast<std::size_t>(offset) + 1 >= video_.size()) {
        ++counters.rejectedStores;
        return;
    }
    ++counters.wordStores;
    if (!interruptFlag_) ++counters.storesWithInterruptsOff;
    std::uint8_t* cell = video_.data() + offset;
    if (word(cell[1], cell[0]) == value) return;
    cell[0] = lo(value);
    cell[1] = hi(value);
    int column = offset % 160 / 2;
    changes_.mark(offset / 160, column, column);
    // A word at an odd offset straddles two cells, perhaps two rows.
    if (offset & 1u) {
        unsigned next = offset + 1u;
        changes_.mark(static_cast<int>(next / 160), static_cast<int>(next % 160 / 2), static_cast<int>(next % 160 / 2));
    }
}

// The words of a run that land in video memory, counted as that many
// stores; the rest are counted as lost.
std::uint32_t Machine::acceptRun(std::uint16_t segment, std::uint16_t offset, std::uint16_t count) {
    std::uint32_t n = segment == videoSegment() ? wordsInside(offset, count, static_cast<std::uint32_t>(video_.size())) : 0;
    counters.rejectedStores += count - n;
    if (n == 0) return 0;
    ++counters.wordRuns;
    counters.wordStores += n;
    if (!interruptFlag_) counters.storesWithInterruptsOff += n;
    return n;
}

namespace {

constexpr std::uint32_t rowBytes = screenColumns * 2;

bool sameCell(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t i) {
    std::uint16_t x, y;
    std::memcpy(&x, a + 2 * i, 2);
    std::memcpy(&y, b + 2 * i, 2);
    return x == y;
}

bool sameFour(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t i) {
    std::uint64_t x, y;
    std::memcpy(&x, a + 2 * i, 8);
    std::memcpy(&y, b + 2 * i, 8);
    return x == y;
}

// Whether the 8 cells from cell i on are the same in both copies.
bool sameEight(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t i) {
    std::uint64_t x[2], y[2];
    std::memcpy(x, a + 2 * i, 16);
    std::memcpy(y, b + 2 * i, 16);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

// The first of n cells at which two copies differ (n: none), looked at
// eight cells at a time, then four, then one.
std::uint32_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) {
    std::uint32_t i = 0;
    while (i + 8 <= n && sameEight(a, b, i)) i += 8;
    if (i + 4 <= n && sameFour(a, b, i)) i += 4;
    while (i < n && sameCell(a, b, i)) ++i;
    return i;
}

// The last cell at which they differ, knowing that cell `first` does.
std::uint32_t lastDifference(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t first, std::uint32_t n) {
    std::uint32_t i = n;
    while (i >= first + 8 && sameEight(a, b, i - 8)) i -= 8;
    if (i >= first + 4 && sameFour(a, b, i - 4)) i -= 4;
    while (sameCell(a, b, i - 1)) --i;
    return i - 1;
}

}  // namespace

// Stores count cells from an even offset, given as their bytes, a row's
// piece at a time: the cells from the first to the last that differ are
// copied and marked changed once.
void Machine::storeRun(std::uint32_t offset, std::uint32_t count, const std::uint8_t* bytes, bool repeatRow) {
    std::uint32_t row = offset / rowBytes, column = offset % rowBytes / 2;
    std::uint8_t* cells = video_.data() + offset;
    while (count > 0) {
        std::uint32_t piece = std::min(count, static_cast<std::uint32_t>(screenColumns) - column);
        std::uint32_t first = firstDifference(cells, bytes, piece);
        if (first < piece) {
            std::uint32_t last = lastDifference(cells, bytes, first, piece);
            std::memcpy(cells + 2 * first, bytes + 2 * first, 2 * (last - first + 1));
            changes_.mark(static_cast<int>(row), static_cast<int>(column + first), static_cast<int>(column + last));
        }
        count -= piece;
        cells += 2 * piece;
        if (!repeatRow) bytes += 2 * piece;
        ++row;
        column = 0;
    }
}

// A run from an odd offset straddles cells: it is stored a word at a time.
void Machine::storeWords(std::uint16_t segment, std::uint16_t offset, const std::uint16_t* words, std::uint16_t count) {
    if (offset & 1u) {
        for (std::uint16_t i = 0; i < count; ++i) storeWord(segment, static_cast<std::uint16_t>(offset + 2 * i), words[i]);
        return;
    }
    std::uint32_t n = acceptRun(segment, offset, count);
    // Video memory holds each word low byte first, as the words are held
    // on a little-endian machine; elsewhere they are laid out so a row's
    // worth at a time.
    if constexpr (std::endian::native == std::endian::little) {
        storeRun(offset, n, reinterpret_cast<const std::uint8_t*>(words), false);
        return;
    }
    std::uint8_t bytes[rowBytes];
    for (std::uint32_t done = 0; done < n; done += screenColumns) {
        std::uint32_t part = std::min(n - done, static_cast<std::uint32_t>(screenColumns));
        for (std::uint32_t i = 0; i < part; ++i) {
            bytes[2 * i] = lo(words[done + i]);
            bytes[2 * i + 1] = hi(words[done + i]);
        }
        storeRun(offset + 2 * done, part, bytes, false);
    }
}

void Machine::fillWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value, std::uint16_t count) {
    if (offset & 1u) {
        for (std::uint16_t i = 0; i < count; ++i) storeWord(segment, static_cast<std::uint16_t>(offset + 2 * i), value);
        return;
    }
    std::uint32_t n = acceptRun(segment, offset, count);
    // A row of the word stands for every row's piece; it is made again
    // only for another word.
    if (!fillReady_ || fillValue_ != value) {
        fillRow_[0] = lo(value);
        fillRow_[1] = hi(value);
        for (std::uint32_t made = 2; made < rowBytes; made *= 2)
            std::memcpy(fillRow_ + made, fillRow_, std::min(made, rowBytes - made));
        fillValue_ = value;
        fillReady_ = true;
    }
    storeRun(offset, n, fillRow_, true);
}

std::uint8_t Machine::loadByte(std::uint16_t segment, std::uint16_t offset) const {
    if (segment != videoSegment() || offset >= video_.size()) return 0xFF;
    return video_[offset];
}

std::uint8_t Machine::inPort(std::uint16_t port) {
    if (port == cgaStatusPort) {
        ++counters.statusPortReads;
        if (config_.adapter == Adapter::mda) return 0xFF;  // nothing answers there
        return cgaRetracePattern[retracePhase_++ % sizeof cgaRetracePattern];
    }
    return 0xFF;
}

void Machine::outPort(std::uint16_t port, std::uint8_t value) {
    if (port == cgaModePort && config_.adapter == Adapter::cga) {
        cgaMode_ = value;
        bios_.blink = (value & 0x20) != 0;
    }
}

void Machine::disableInterrupts() {
    ++counters.interruptsDisabled;
    interruptFlag_ = false;
}

void Machine::enableInterrupts() {
    ++counters.interruptsEnabled;
    interruptFlag_ = true;
}

void Machine::interrupt(std::uint8_t number, Registers& regs) {
    switch (number) {
        case interruptVideo: bios10(regs); break;
        case interruptKeyboard: keyboard_.call(regs, outside_); break;  // keyboard_bios.hpp
        case interruptPrinter: bios17(regs); break;
        case interruptDosIdle: host_.waitForInput(*this, -1); break;  // let the host wait
        default: break;
    }
}

// Marks a scroll in the record of changes: rows that a full-width scroll
// moved take their marks along, and the rows it blanked are changed; any
// other window counts as changed throughout.
void Machine::recordScroll(const ScrollEvent& e) {
    VideoChanges& c = changes_;
    if (c.all) return;
    bool wholeRows = e.left == 0 && e.right == screenColumns - 1 && e.lines > 0;
    if (!wholeRows) {
        for (int r = e.top; r <= e.bottom; ++r) c.mark(r, e.left, e.right);
        return;
    }
    if (c.scrollCount == VideoChanges::maxScrolls) {
        c.markAll();
        return;
    }
    c.scrolls[c.scrollCount++] = e;
    c.any = true;
    // The marks move inside the window, and its new rows are marked.
    rowsAfterScroll(c.topRow, c.bottomRow, e.top, e.bottom, e.lines, e.up);
    int firstIn = e.up ? e.bottom - e.lines + 1 : e.top;
    if (firstIn < c.topRow) c.topRow = firstIn;
    if (firstIn + e.lines - 1 > c.bottomRow) c.bottomRow = firstIn + e.lines - 1;
    auto moved = static_cast<std::size_t>(e.bottom - e.top + 1 - e.lines);
    int from = e.up ? e.top + e.lines : e.top, to = e.up ? e.top : e.top + e.lines;
    std::memmove(c.first + to, c.first + from, moved);
    std::memmove(c.last + to, c.last + from, moved);
    for (int r = e.up ? e.bottom - e.lines + 1 : e.top, n = 0; n < e.lines; ++r, ++n) {
        c.first[r] = 0;
        c.last[r] = static_cast<std::uint8_t>(screenColumns - 1);
    }
}

// int 10h: the video BIOS (video_bios.cpp), its changes to video memory
// marked in the record.
void Machine::bios10(Registers& regs) {
    switch (bios_.call(regs)) {
        case VideoChange::none: break;
        case VideoChange::modeSet: changes_.markAll(); break;
        case VideoChange::emptyScroll: ++counters.biosScrolls; break;
        case VideoChange::scrolled:
            ++counters.biosScrolls;
            recordScroll(bios_.lastScroll);
            break;
    }
}

// int 17h: the printer BIOS. AH = 02h returns the status of the port in DX
// (0 = LPT1) in AH.
void Machine::bios17(Registers& regs) {
    if (hi(regs.ax) != hi(printerReadStatus)) return;
    setHi(regs.ax, regs.dx == 0 ? host_.printerStatus() : 0x00);
}

namespace {

std::string nameOf(const std::uint8_t* name, std::uint8_t length) {
    return std::string(reinterpret_cast<const char*>(name), length);
}

}  // namespace

FileKind Machine::Outside::diskKind(const std::uint8_t* name, std::uint8_t length) {
    switch (machine.host_.disk().kind(nameOf(name, length))) {
        case Disk::Kind::file: return FileKind::file;
        case Disk::Kind::directory: return FileKind::directory;
        case Disk::Kind::none: break;
    }
    return FileKind::none;
}

std::int32_t Machine::Outside::diskCreate(const std::uint8_t* name, std::uint8_t length) {
    return machine.host_.disk().create(nameOf(name, length));
}

bool Machine::Outside::diskWrite(std::int32_t file, const std::uint8_t* bytes, std::uint16_t count) {
    ++machine.counters.fileWrites;
    return machine.host_.disk().write(file, bytes, count);
}

bool Machine::Outside::printerWrite(const std::uint8_t* bytes, std::uint16_t count) {
    ++machine.counters.fileWrites;
    return machine.host_.printerWrite(bytes, count);
}

// DOS files: the handle table (dos_files.hpp) over the host's disk and printer.
std::uint16_t Machine::fileOpen(const std::uint8_t* name, std::uint8_t length, int& handle) {
    return files_.open(name, length, handle, outside_);
}

std::uint16_t Machine::fileCreate(const std::uint8_t* name, std::uint8_t length, int& handle) {
    return files_.create(name, length, handle, outside_);
}

std::uint16_t Machine::fileWrite(int handle, const std::uint8_t* bytes, std::uint16_t count) {
    return files_.write(handle, bytes, count, outside_);
}

std::uint16_t Machine::fileClose(int handle) {
    return files_.close(handle, outside_);
}

}  // namespace pc
