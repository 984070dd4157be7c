// Characters of an author's text as the PC's code page 437 can show them,
// for the importers: a character the code page has is its byte; one it
// lacks is spelt with the characters it has by the C library's iconv
// (//TRANSLIT: curly quotes as straight ones, dashes as "-" or "--", the
// ellipsis as "...", the euro sign as "EUR"), read in the C.UTF-8 locale so
// that the result is the same whatever the author's locale. The no-break
// space becomes a blank and the soft hyphen nothing, as on paper.
#pragma once

#include <iconv.h>
#include <locale.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace tools {

// The no-break space, which the importers keep as U+00A0 while they wrap
// (no place to cut) and then write as a blank.
inline constexpr char32_t noBreakSpace = 0x00A0;

struct Transliterator {
    Transliterator();
    ~Transliterator();
    Transliterator(const Transliterator&) = delete;
    Transliterator& operator=(const Transliterator&) = delete;

    // The code page 437 bytes that show `c` in the body of a manuscript:
    // never a byte with a meaning there (line end, tab, marker, style
    // codes) or a control byte, which print as nothing. Empty for a
    // character that shows nothing (a zero-width or combining one); nullopt
    // when nothing can show it.
    std::optional<std::string> bytesFor(char32_t c);

private:
    std::optional<std::string> spelt(char32_t c);

    iconv_t converter = reinterpret_cast<iconv_t>(-1);
    locale_t cLocale = static_cast<locale_t>(0);
    std::unordered_map<char32_t, std::optional<std::string>> known;
};

}  // namespace tools
