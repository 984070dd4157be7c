// A WebAssembly module as the binder reads it: validated whole, section by
// section and instruction by instruction (tools/block/wasm.cpp, wasm_code.cpp),
// and its data segments, each with where its bytes stand in the file. The
// module is outside input (a page anyone may hand over), so every length,
// offset and index is checked before it is used, and a module a browser
// would refuse is refused here, before a page shows nothing with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler/compiler.hpp"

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

// Validates the module and gives its data segments. The error says what is
// wrong and at which byte of the module.
WasmData wasmDataSegments(std::string_view module);

// The manuscript block of the reader's module: the one data segment that is
// exactly one block and starts with the signature (the build gives the
// block a segment of its own). None, or more than one, is refused.
BlockSearch blockInWasm(std::string_view module);

}  // namespace tools
