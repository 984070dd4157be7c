// Reading a WebAssembly module front to back, for tools/block/wasm.cpp and
// tools/block/wasm_code.cpp: the module's numbers (LEB128, held to the widths the
// format gives them), and what the sections before the code have declared,
// against which every index is checked. The first fault read stops the
// reading and is kept with the byte it was found at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tools::wasm {

struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    std::size_t end = 0;      // where the part being read ends
    const char* fault = nullptr;
    std::size_t faultAt = 0;

    bool ok() const { return fault == nullptr; }
    std::size_t left() const { return at < end ? end - at : 0; }
    void fail(const char* what);  // keeps the first fault only

    std::uint8_t byte();
    std::uint32_t u32();
    std::int64_t s33();  // a block type's type index
    void s32();
    void s64();
    void skip(std::size_t count);
    void name();         // a length, then that many bytes of UTF-8
    void valueType();
    void referenceType();
    void limits(std::uint64_t most);
};

// What the module declares, in the order the sections come.
struct Declared {
    std::uint32_t types = 0;
    std::uint32_t functions = 0;  // imported ones first
    std::uint32_t tables = 0;
    std::uint32_t memories = 0;
    std::uint32_t globals = 0;
    std::uint32_t elements = 0;
    std::uint32_t dataCount = 0;
    bool hasDataCount = false;
    std::vector<std::uint32_t> params;        // of each type
    std::vector<std::uint32_t> definedTypes;  // the type of each function the module defines
};

// A constant expression (an initial value, a segment's offset), up to and
// with its end.
void constantExpression(Reader& r, const Declared& d);

// The code section's bodies: one for each function the function section
// declared, each decoded to its end, every index in range.
void codeSection(Reader& r, const Declared& d);

}  // namespace tools::wasm
