// Ref: the WebAssembly binary format, version 1: the magic "\0asm" and the
// version 1 as a little-endian word; then sections, each an id byte, a
// size (unsigned LEB128) and that many bytes. The data section (id 11) is a
// count and the segments: a flags word (0 active in memory 0, 1 passive,
// 2 active with a memory index), for active ones an offset expression (an
// instruction and its immediate, ended by 0Bh), then a size and the bytes.
#include "tools/wasm.hpp"

#include <cstdint>

#include "tools/format.hpp"

namespace tools {
namespace {

constexpr std::string_view magic("\0asm\1\0\0\0", 8);
constexpr std::uint8_t dataSection = 11;
constexpr std::uint8_t exprEnd = 0x0B;

constexpr const char* msgCut = "the WebAssembly module is cut short";
constexpr const char* msgBadSection = "the WebAssembly module is damaged: a section runs past its end";
constexpr const char* msgBadSegment = "the WebAssembly module is damaged: a data segment it cannot hold";
constexpr const char* msgNoBlock = "no manuscript block: the WebAssembly module has no data segment that is one";
constexpr const char* msgTwoBlocks = "more than one data segment of the WebAssembly module is a manuscript block";

// Reads the module front to back; a read past the end marks it failed and
// gives 0, so the caller checks `ok` once at the end of each step.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    bool ok = true;

    std::size_t left() const { return bytes.size() - at; }

    std::uint8_t byte() {
        if (at >= bytes.size()) {
            ok = false;
            return 0;
        }
        return static_cast<std::uint8_t>(bytes[at++]);
    }

    // Unsigned LEB128 of at most 32 bits.
    std::uint32_t leb() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            std::uint8_t b = byte();
            value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return value;
        }
        ok = false;
        return 0;
    }

    void skip(std::size_t count) {
        if (count > left()) {
            ok = false;
            at = bytes.size();
        } else {
            at += count;
        }
    }
};

// An offset expression: i32.const or global.get and its number, then end.
void skipOffsetExpression(Reader& r) {
    r.byte();
    r.leb();
    if (r.byte() != exprEnd) r.ok = false;
}

bool readSegments(Reader r, WasmData& d) {
    std::uint32_t count = r.leb();
    for (std::uint32_t i = 0; i < count && r.ok; ++i) {
        std::uint32_t flags = r.leb();
        if (flags > 2) return false;
        if (flags == 2) r.leb();
        if (flags != 1) skipOffsetExpression(r);
        std::uint32_t size = r.leb();
        if (!r.ok || size > r.left()) return false;
        d.segments.push_back(WasmSegment{r.at, size});
        r.skip(size);
    }
    return r.ok;
}

}  // namespace

bool isWasm(std::string_view module) { return module.substr(0, magic.size()) == magic; }

WasmData wasmDataSegments(std::string_view module) {
    WasmData d;
    if (!isWasm(module)) {
        d.error = msgCut;
        return d;
    }
    Reader r{module, magic.size()};
    while (r.ok && r.left() > 0) {
        std::uint8_t id = r.byte();
        std::uint32_t size = r.leb();
        if (!r.ok || size > r.left()) {
            d.error = r.ok ? msgBadSection : msgCut;
            return d;
        }
        if (id == dataSection && !readSegments(Reader{module.substr(0, r.at + size), r.at}, d)) {
            d.error = msgBadSegment;
            return d;
        }
        r.skip(size);
    }
    d.ok = true;
    return d;
}

BlockSearch blockInWasm(std::string_view module) {
    WasmData d = wasmDataSegments(module);
    if (!d.ok) return BlockSearch{false, 0, d.error};
    std::size_t found = 0, offset = 0;
    for (const WasmSegment& s : d.segments) {
        if (s.size == viewer::manuscriptBlockSize && module.substr(s.offset, format::blockSignature.size()) == format::blockSignature) {
            ++found;
            offset = s.offset;
        }
    }
    if (found == 1) return BlockSearch{true, offset, {}};
    return BlockSearch{false, 0, found == 0 ? msgNoBlock : msgTwoBlocks};
}

}  // namespace tools
