// The seam on the emulated PC: every call of the reader goes to the
// attached Machine, and through it to its Host.
#include "seam/pc.hpp"

#include "pc/machine.hpp"

namespace pc {

void storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    machine().storeByte(segment, offset, value);
}

void storeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    machine().storeWord(segment, offset, value);
}

// The count is in words, not bytes: 80 words take up 160 bytes.
void storeWords(std::uint16_t segment, std::uint16_t offset, const std::uint16_t* words, std::uint16_t count) {
    machine().storeWords(segment, offset, words, count);
}

void fillWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value, std::uint16_t count) {
    machine().fillWords(segment, offset, value, count);
}

std::uint8_t inPort(std::uint16_t port) { return machine().inPort(port); }
void outPort(std::uint16_t port, std::uint8_t value) { machine().outPort(port, value); }
void disableInterrupts() { machine().disableInterrupts(); }
void enableInterrupts() { machine().enableInterrupts(); }
std::uint16_t videoSegment() { return machine().videoSegment(); }
// The registers go both ways: regs is passed by reference, so what the machine writes there is
// what the caller finds after the call.
void interrupt(std::uint8_t number, Registers& regs) { machine().interrupt(number, regs); }

void clearKeys() { machine().clearKeys(); }
bool takeBreak() { return machine().takeBreak(); }
void standardOutputByte(std::uint8_t byte) { machine().standardOutputByte(byte); }
void bell() { machine().bell(); }
void sleepMs(std::uint16_t ms) { machine().sleepMs(ms); }

// Hands on the bytes of the machine's own string without copying them here, so the result must not
// be used once that string changes or goes away.
CommandTail commandTail() {
    const std::string& tail = machine().commandTail();
    // Read as unsigned bytes, codes above 127 stay positive (0xE9 is 233). The length is exact up
    // to 65535; an empty tail gives 0.
    return {reinterpret_cast<const std::uint8_t*>(tail.data()), static_cast<std::uint16_t>(tail.size())};
}

// Two results come back: the returned word, and the handle through the reference. The 8-bit length
// limits a name to 255 bytes.
std::uint16_t fileOpen(const std::uint8_t* name, std::uint8_t length, int& handle) {
    return machine().fileOpen(name, length, handle);
}

std::uint16_t fileCreate(const std::uint8_t* name, std::uint8_t length, int& handle) {
    return machine().fileCreate(name, length, handle);
}

std::uint16_t fileWrite(int handle, const std::uint8_t* bytes, std::uint16_t count) {
    return machine().fileWrite(handle, bytes, count);
}

std::uint16_t fileClose(int handle) { return machine().fileClose(handle); }

void halt(std::uint8_t exitCode) { machine().halt(exitCode); }

}  // namespace pc
