// Code page 437, the character set of the PC's text modes: the glyph of each
// of the 256 byte values as a Unicode code point, and the way back.
//
// Bytes 1..31 and 127 are shown by the PC as pictures (faces, card suits,
// arrows, the house), not as control actions; byte 0 and byte 255 show as a
// blank. One table serves the terminal host, which shows video memory, and
// the manuscript compiler, which turns an author's UTF-8 into PC bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The glyph of a byte in video memory. Byte 0 maps to U+0000 (shown blank).
char32_t cp437ToUnicode(std::uint8_t byte);

// The byte whose glyph is the code point, if there is one. Printable ASCII
// maps to itself; U+0000..U+001F other than the pictures have no byte.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

// An ASCII stand-in for a terminal that cannot show Unicode.
char cp437ToAscii(std::uint8_t byte);

// Appends a code point in UTF-8, the form a terminal and a source file use.
void appendUtf8(std::string& out, char32_t codePoint);
// The same into out, which has room for 4 bytes; gives the byte count.
std::size_t encodeUtf8(char32_t codePoint, char* out);

// Reads the UTF-8 character at bytes[at]: its length in bytes (1..4), or 0
// when the bytes there are no valid UTF-8 (a stray or missing continuation
// byte, an overlong form, a surrogate, a code point beyond U+10FFFF, or a
// character cut short by the end).
std::size_t decodeUtf8(std::string_view bytes, std::size_t at, char32_t& codePoint);

}  // namespace pc
