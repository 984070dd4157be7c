// Deflate through zlib, in the zlib format (RFC 1950: a two-byte header,
// the deflated bytes, an Adler-32 of the whole), which a browser's
// DecompressionStream("deflate") opens. The web page carries its module so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

// The bytes deflated, at zlib's level (1 fastest .. 9 smallest; the page's
// module at 9).
std::string deflated(std::string_view bytes, int level = 9);

// The bytes inflated into `out`, when they are one whole zlib stream with
// nothing after it and inflate to at most `limit` bytes; false otherwise
// (damaged, cut short, followed by other bytes, or too large).
bool inflated(std::string_view bytes, std::size_t limit, std::string& out);

}  // namespace tools
