#include "tools/import/transliterate.hpp"

#include <cerrno>

#include "pc/cp437.hpp"
#include "viewer/manuscript.hpp"

namespace tools {
namespace {

constexpr char32_t softHyphen = 0x00AD;
constexpr char missing = '?';  // what iconv writes for a character it cannot spell

// A byte that shows a glyph in the body: not one with a meaning there, and
// not a control byte, which a printer takes as a command.
bool showsInBody(std::uint8_t b) { return b >= 32 && b != 127; }

}  // namespace

Transliterator::Transliterator() {
    cLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!cLocale) cLocale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    converter = iconv_open("IBM437//TRANSLIT", "UTF-32LE");
}

Transliterator::~Transliterator() {
    if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    if (cLocale) freelocale(cLocale);
}

std::optional<std::string> Transliterator::bytesFor(char32_t c) {
    if (c == noBreakSpace) return std::string(1, ' ');
    if (c == softHyphen) return std::string();
    std::optional<std::uint8_t> own = pc::unicodeToCp437(c);
    if (own && *own != 0 && !viewer::isStyleCode(*own) && *own != viewer::lineEnd && *own != viewer::tabByte &&
        *own != viewer::pickMarker)
        return std::string(1, static_cast<char>(*own));
    if (own) return std::nullopt;  // its byte has a meaning of its own
    auto [it, fresh] = known.try_emplace(c);
    if (fresh) it->second = spelt(c);
    return it->second;
}

// iconv's spelling of one character; the locale's transliteration tables
// are the thread's, so C.UTF-8 is set around the call.
std::optional<std::string> Transliterator::spelt(char32_t c) {
    if (converter == reinterpret_cast<iconv_t>(-1) || c > 0x10FFFF) return std::nullopt;
    char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF), static_cast<char>((c >> 16) & 0xFF),
                  static_cast<char>(c >> 24)};
    char out[32];
    char* inAt = in;
    char* outAt = out;
    std::size_t inLeft = sizeof in, outLeft = sizeof out;
    locale_t before = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    if (before) uselocale(before);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    std::string bytes(out, static_cast<std::size_t>(outAt - out));
    if (c != static_cast<char32_t>(missing) && bytes.find(missing) != std::string::npos) return std::nullopt;
    for (char b : bytes) {
        if (!showsInBody(static_cast<std::uint8_t>(b))) return std::nullopt;
    }
    return bytes;
}

}  // namespace tools
