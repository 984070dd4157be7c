// The whole reader on an arbitrary valid manuscript and an arbitrary key
// stream, at the adapter and row count the input asks for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "reader_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string failure = fuzzing::runReaderInput(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "folio reader check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
