// What FOLIO.EXE's seam and the key feeder share on the real PC: loads
// from another segment through FS (the BIOS data area, video memory), the
// I/O ports, the data segment, and the raising of interrupts (interrupt.S).
#pragma once

#include <cstdint>

#include "seam/pc.hpp"

namespace dos {

inline constexpr std::uint16_t biosDataSegment = 0x40;

inline std::uint8_t loadByte(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset)));
    return value;
}

// One 32-bit load: an interrupt cannot change the value half way.
inline std::uint32_t loadDword(std::uint16_t segment, std::uint16_t offset) {
    std::uint32_t value;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset)));
    return value;
}

inline std::uint8_t inPort(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "d"(port));
    return value;
}

inline void outPort(std::uint16_t port, std::uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "d"(port)); }

inline std::uint16_t dataSegment() {
    std::uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

}  // namespace dos

extern "C" {
// As INT number: loads the record's AX..DI, DS and ES, stores all ten back.
void dosInterrupt(std::uint32_t number, pc::Registers* regs);
// The same through the handler at target (segment << 16 | offset).
void dosCallFar(std::uint32_t target, pc::Registers* regs);
}
