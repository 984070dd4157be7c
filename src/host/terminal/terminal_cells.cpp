// The glyph of one cell of video memory in a terminal; how its attribute
// shows is the adapter's rule (pc/adapter.hpp).
#include "host/terminal/terminal.hpp"
#include "pc/cp437.hpp"

namespace host {

char32_t glyphOf(std::uint8_t byte) {
    char32_t g = pc::cp437ToUnicode(byte);
    return g == 0 ? U' ' : g;
}

}  // namespace host
