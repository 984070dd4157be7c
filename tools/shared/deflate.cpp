#include "tools/shared/deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tools {
namespace {

constexpr int zlibWindowBits = 15;  // 32 KB, and the zlib header and checksum
constexpr int gzipWindowBits = zlibWindowBits + 16;  // the same window, gzip's header and checksum
// The most memory for the best level, zlib's default for the faster ones,
// whose streams are many and small.
constexpr int largestMemLevel = 9, defaultMemLevel = 8;
constexpr std::size_t chunk = 64 * 1024;

Bytef* in(std::string_view bytes) { return reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data())); }

}  // namespace

std::string deflated(std::string_view bytes, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, zlibWindowBits, level >= Z_BEST_COMPRESSION ? largestMemLevel : defaultMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = in(bytes);
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : std::string();
}

namespace {

// One whole stream of the format `windowBits` names, at most `limit` bytes.
bool inflateWhole(std::string_view bytes, std::size_t limit, int windowBits, std::string& out) {
    out.clear();
    if (bytes.size() > UINT_MAX) return false;
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return false;
    z.next_in = in(bytes);
    z.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    while (status == Z_OK) {
        // Never more room than the limit leaves, and one byte past it to
        // tell a stream that would go on.
        std::size_t room = std::min(chunk, limit - out.size() + 1);
        std::size_t had = out.size();
        out.resize(had + room);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
        z.avail_out = static_cast<uInt>(room);
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(had + room - z.avail_out);
        if (out.size() > limit) status = Z_BUF_ERROR;
        else if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) status = Z_DATA_ERROR;  // cut short
    }
    bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) out.clear();
    return whole;
}

}  // namespace

bool inflated(std::string_view bytes, std::size_t limit, std::string& out) {
    return inflateWhole(bytes, limit, zlibWindowBits, out);
}

bool gunzipped(std::string_view bytes, std::size_t limit, std::string& out) {
    return inflateWhole(bytes, limit, gzipWindowBits, out);
}

bool looksGzipped(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B;
}

}  // namespace tools
