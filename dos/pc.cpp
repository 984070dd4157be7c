// The seam on a real DOS PC (a 386 or later in real mode): stores through
// FS into video memory, in and out, cli and sti, and BIOS and DOS calls.
// The start-up code (crt0.S) has set DS = ES = SS, copied the command tail
// and installed the program's Ctrl+Break and critical-error handlers.
#include "seam/pc.hpp"

#include "dos/far.hpp"

// crt0.S
extern "C" {
extern std::uint16_t dosTailLength;
extern std::uint8_t dosTailBytes[128];
bool dosTakeBreak();
void dosRestoreBreak();
}

namespace pc {
namespace {

constexpr std::uint16_t biosVideoMode = 0x49;   // byte: the current video mode
constexpr std::uint16_t biosTicks = 0x6C;       // dword: timer ticks since midnight
constexpr std::uint32_t ticksPerDay = 0x1800B0;
constexpr std::uint8_t monoMode = 7;

// int 21h, the DOS functions the seam calls, as AX is loaded for them.
constexpr std::uint8_t interruptDos = 0x21;
constexpr std::uint16_t dosCreate = 0x3C00;  // CX the attributes, DS:DX the name: AX the handle
constexpr std::uint16_t dosOpenToRead = 0x3D00;  // DS:DX the name: AX the handle
constexpr std::uint16_t dosClose = 0x3E00;   // BX the handle
constexpr std::uint16_t dosWrite = 0x4000;   // BX the handle, CX the count, DS:DX the bytes: AX written
constexpr std::uint16_t dosExit = 0x4C00;    // | AL the exit code
constexpr std::uint8_t bellCharacter = 7;

Registers dosCall(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Registers r{ax, bx, cx, dx};
    r.ds = r.es = dos::dataSegment();
    dosInterrupt(interruptDos, &r);
    return r;
}

// DOS wants a name closed by a NUL byte.
const std::uint8_t* asciiz(const std::uint8_t* name, std::uint8_t length) {
    static std::uint8_t buffer[80];
    if (length > sizeof buffer - 1) length = sizeof buffer - 1;
    for (unsigned i = 0; i < length; ++i) buffer[i] = name[i];
    buffer[length] = 0;
    return buffer;
}

// A DOS call's result: the error in AX when the carry flag is set, else 0
// and AX as the handle.
std::uint16_t handleResult(const Registers& r, int& handle) {
    if (r.flags & carryFlag) return r.ax;
    handle = r.ax;
    return 0;
}

std::uint16_t offsetOf(const void* p) { return static_cast<std::uint16_t>(reinterpret_cast<std::uint32_t>(p)); }

}  // namespace

void storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "q"(value)
                 : "memory");
}

void storeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(value)
                 : "memory");
}

// A run goes out as one string store from DS:SI (or AX) to ES:DI; ES,
// which the compiler takes to equal DS, is given back afterwards.
void storeWords(std::uint16_t segment, std::uint16_t offset, const std::uint16_t* words, std::uint16_t count) {
    std::uint32_t to = offset, from = reinterpret_cast<std::uint32_t>(words), n = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tcld\n\trep movsw\n\tpopw %%es"
                 : "+D"(to), "+S"(from), "+c"(n)
                 : "r"(segment)
                 : "memory");
}

void fillWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value, std::uint16_t count) {
    std::uint32_t to = offset, n = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tcld\n\trep stosw\n\tpopw %%es"
                 : "+D"(to), "+c"(n)
                 : "a"(value), "r"(segment)
                 : "memory");
}

std::uint8_t inPort(std::uint16_t port) { return dos::inPort(port); }

void outPort(std::uint16_t port, std::uint8_t value) { dos::outPort(port, value); }

void disableInterrupts() { asm volatile("cli" ::: "memory"); }
void enableInterrupts() { asm volatile("sti" ::: "memory"); }

std::uint16_t videoSegment() {
    return dos::loadByte(dos::biosDataSegment, biosVideoMode) == monoMode ? monoSegment : colourSegment;
}

void interrupt(std::uint8_t number, Registers& regs) { dosInterrupt(number, &regs); }

void clearKeys() {
    for (;;) {
        Registers poll{keyboardPeek};
        dosInterrupt(interruptKeyboard, &poll);
        if (poll.flags & zeroFlag) return;
        Registers take{keyboardRead};
        dosInterrupt(interruptKeyboard, &take);
    }
}

bool takeBreak() { return dosTakeBreak(); }

// The run time has drawn the byte itself; DOS keeps no copy of it.
void standardOutputByte(std::uint8_t) {}

void bell() {
    Registers r{videoTeletype | bellCharacter};  // a beep; the cursor stays
    dosInterrupt(interruptVideo, &r);
}

// The BIOS counts 18.2 ticks a second (91 every 5000 ms); the wait is
// rounded up to whole ticks and sleeps between them.
void sleepMs(std::uint16_t ms) {
    std::uint32_t ticks = (static_cast<std::uint32_t>(ms) * 91 + 4999) / 5000;
    std::uint32_t start = dos::loadDword(dos::biosDataSegment, biosTicks);
    for (;;) {
        std::uint32_t now = dos::loadDword(dos::biosDataSegment, biosTicks);
        if (now < start) now += ticksPerDay;  // past midnight
        if (now - start >= ticks) return;
        asm volatile("sti\n\thlt" ::: "memory");
    }
}

CommandTail commandTail() { return {dosTailBytes, dosTailLength}; }

std::uint16_t fileOpen(const std::uint8_t* name, std::uint8_t length, int& handle) {
    return handleResult(dosCall(dosOpenToRead, 0, 0, offsetOf(asciiz(name, length))), handle);
}

std::uint16_t fileCreate(const std::uint8_t* name, std::uint8_t length, int& handle) {
    return handleResult(dosCall(dosCreate, 0, 0, offsetOf(asciiz(name, length))), handle);
}

// A write of 0 bytes would cut the file short at its position: none is made.
std::uint16_t fileWrite(int handle, const std::uint8_t* bytes, std::uint16_t count) {
    if (count == 0) return 0;
    Registers r = dosCall(dosWrite, static_cast<std::uint16_t>(handle), count, offsetOf(bytes));
    if (r.flags & carryFlag) return r.ax;
    return r.ax == count ? 0 : dosDiskFull;
}

std::uint16_t fileClose(int handle) {
    Registers r = dosCall(dosClose, static_cast<std::uint16_t>(handle));
    return (r.flags & carryFlag) ? r.ax : 0;
}

void halt(std::uint8_t exitCode) {
    dosRestoreBreak();
    dosCall(static_cast<std::uint16_t>(dosExit | exitCode));
    for (;;) {
    }
}

}  // namespace pc
