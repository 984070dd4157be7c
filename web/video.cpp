// The web PC's video: memory, the two CGA ports, and int 10h through the
// video BIOS the emulated PC has too (pc/video_bios.cpp).
#include "web/pc.hpp"

namespace web {

Screen screen;
std::uint8_t videoMemory[pc::colourMemorySize];

namespace {

std::uint8_t retracePhase = 0;

bool mono() { return screen.mono(); }

// A run of words is checked once; those that land in video memory go in
// one after the other.
template <typename WordAt>
void storeRun(std::uint16_t segment, std::uint16_t offset, std::uint16_t count, WordAt wordAt) {
    std::uint32_t n = segment == pc::videoSegment() ? pc::wordsInside(offset, count, videoMemorySize()) : 0;
    screen.activity += n;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint16_t w = wordAt(i);
        videoMemory[offset + 2 * i] = pc::lo(w);
        videoMemory[offset + 2 * i + 1] = pc::hi(w);
    }
}

}  // namespace

void powerOn(pc::Adapter adapter, int rows, std::uint8_t attr) {
    screen.activity = 0;
    screen.VideoBios::powerOn(adapter, videoMemory, rows, attr);
}

std::uint32_t videoMemorySize() { return screen.memorySize; }

void videoBios(pc::Registers& regs) {
    pc::VideoChange done = screen.call(regs);
    if (done == pc::VideoChange::emptyScroll || done == pc::VideoChange::scrolled) ++screen.activity;
}

}  // namespace web

namespace pc {

void storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    if (segment != videoSegment() || offset >= web::videoMemorySize()) return;
    ++web::screen.activity;
    web::videoMemory[offset] = value;
}

void storeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    if (segment != videoSegment() || offset + 1u >= web::videoMemorySize()) return;
    ++web::screen.activity;
    web::videoMemory[offset] = lo(value);
    web::videoMemory[offset + 1u] = hi(value);
}

void storeWords(std::uint16_t segment, std::uint16_t offset, const std::uint16_t* words, std::uint16_t count) {
    web::storeRun(segment, offset, count, [words](std::uint32_t i) { return words[i]; });
}

void fillWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value, std::uint16_t count) {
    web::storeRun(segment, offset, count, [value](std::uint32_t) { return value; });
}

std::uint8_t inPort(std::uint16_t port) {
    if (port != cgaStatusPort || web::mono()) return 0xFF;  // nothing else answers
    ++web::screen.activity;
    return cgaRetracePattern[web::retracePhase++ % sizeof pc::cgaRetracePattern];
}

void outPort(std::uint16_t port, std::uint8_t value) {
    if (port == cgaModePort && web::screen.adapter == Adapter::cga) web::screen.blink = (value & 0x20) != 0;
}

// The page's PC has no interrupts of its own to hold off.
void disableInterrupts() {}
void enableInterrupts() {}

std::uint16_t videoSegment() { return web::screen.mode == 7 ? monoSegment : colourSegment; }

}  // namespace pc
