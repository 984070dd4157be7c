// A plain model of the run time's text-to-number conversion, written from
// its contract rather than from its code: 64-bit arithmetic, one character
// at a time, the error at the first character that cannot belong.
#pragma once

#include <cstdint>

namespace fuzzing {

struct ModelNumber {
    std::int32_t value;
    std::uint16_t errorPos;
};

inline int digitValue(std::uint8_t c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline ModelNumber modelParse(const std::uint8_t* text, unsigned n) {
    if (n == 0) return {0, 1};
    unsigned i = 0;
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = i < n && text[i] == '$';
    if (hex) ++i;
    if (i == n) return {0, static_cast<std::uint16_t>(n + 1)};
    std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        int d = digitValue(text[i], hex);
        if (d < 0) return {0, static_cast<std::uint16_t>(i + 1)};
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
        if (value > limit) return {0, static_cast<std::uint16_t>(i + 1)};
    }
    std::uint32_t bits = static_cast<std::uint32_t>(negative ? (0x100000000ull - value) : value);
    return {static_cast<std::int32_t>(bits), 0};
}

}  // namespace fuzzing
