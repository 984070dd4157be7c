// Deflate through zlib, in the zlib format (RFC 1950: a two-byte header,
// the deflated bytes, an Adler-32 of the whole), which a browser's
// DecompressionStream("deflate") opens. The web page carries its module so.
// Sources may also come gzipped, and are read through the gzip format.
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

// The same for one whole gzip stream (RFC 1952: what gzip writes, and what
// Debian installs its documents as), checked by its CRC-32 and length.
bool gunzipped(std::string_view bytes, std::size_t limit, std::string& out);

// Whether the bytes open as gzip does (its two magic bytes).
bool looksGzipped(std::string_view bytes);

}  // namespace tools
