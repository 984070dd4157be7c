// The data of a WebAssembly module, read as far as the binder needs it: the
// module's data segments, each with where its bytes stand in the file. The
// module is outside input (a page anyone may hand over), so every length
// and offset is checked against the file before it is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler.hpp"

namespace tools {

// The file starts as a WebAssembly module of version 1 does.
bool isWasm(std::string_view module);

struct WasmSegment {
    std::size_t offset = 0;  // of its first byte in the file
    std::size_t size = 0;
};

struct WasmData {
    bool ok = false;
    std::vector<WasmSegment> segments;
    std::string error;  // without the file name
};

// Walks the module's sections and reads its data section, if it has one.
WasmData wasmDataSegments(std::string_view module);

// The manuscript block of the reader's module: the one data segment that is
// exactly one block and starts with the signature (the build gives the
// block a segment of its own). None, or more than one, is refused.
BlockSearch blockInWasm(std::string_view module);

}  // namespace tools
