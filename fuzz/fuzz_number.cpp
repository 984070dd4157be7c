// parseNumber against the plain model on arbitrary text of up to 255
// bytes; and numberToString read back by parseNumber.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "number_model.hpp"
#include "viewer/console.hpp"

// Both parsers get the same bytes and must agree on value and error position, refused text
// included; the first bytes then serve again as an integer for the way back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned n = size < 255 ? static_cast<unsigned>(size) : 255;
    viewer::String text;
    text.assign(data, n);
    viewer::ParsedNumber got = viewer::parseNumber(text);
    fuzzing::ModelNumber want = fuzzing::modelParse(data, n);
    if (got.value != want.value || got.errorPos != want.errorPos) {
        std::fprintf(stderr, "parseNumber gave %d at %u, the model %d at %u\n", got.value, got.errorPos, want.value,
                     want.errorPos);
        std::abort();
    }
    // Four bytes make the value and the fifth the second argument, so shorter inputs skip this
    // half.
    if (size >= 5) {
        std::int32_t value;
        // Copied because data may not be aligned for a 32-bit read.
        std::memcpy(&value, data, 4);
        // The remainder keeps the argument within 0..15: a byte of 37 gives 5.
        viewer::String shown = viewer::numberToString(value, static_cast<std::uint8_t>(data[4] % 16));
        viewer::ParsedNumber back = viewer::parseNumber(shown);
        if (back.errorPos != 0 || back.value != value) {
            std::fprintf(stderr, "numberToString(%d) does not read back\n", value);
            std::abort();
        }
    }
    return 0;
}
