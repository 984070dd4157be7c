/*
 * Takes a WebAssembly program out of an HTML page and puts another in its place; a file that is
 * not a page is itself the program. carriedProgram decodes the module's base64 text, inflates it
 * where needed, and notes in Carried where the text lay and in which form. withProgram encodes the
 * new program in that form, writes it between the noted offsets of the same file, and then
 * retitles the page from the manuscript in the new program.
 */
#include "tools/page/page.hpp"

#include <cstdint>

#include "pc/cp437.hpp"
#include "tools/block/wasm.hpp"
#include "tools/compiler/compiler.hpp"
#include "tools/compiler/format.hpp"
#include "tools/shared/deflate.hpp"

namespace tools {
namespace {

constexpr std::string_view doctype = "<!DOCTYPE html>";
// Matched byte for byte: with its attributes in another order or spacing the element is not found,
// and the file counts as no page.
constexpr std::string_view moduleOpen = "<script id=\"folio-module\" type=\"application/octet-stream\">";
constexpr std::string_view scriptClose = "</script>";
constexpr std::string_view titleOpen = "<title>", titleClose = "</title>";
constexpr std::string_view defaultTitle = "Folio";

constexpr const char* msgNoModule = "the page carries no reader module";
constexpr const char* msgBadModule = "the page's reader module is not base64";
constexpr const char* msgNotDeflated = "the page's reader module is damaged: it does not inflate to a WebAssembly module";

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of the alphabet above; '=' and blanks also give -1, so base64Decode deals with them
// before it asks.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

void appendEscaped(std::string& out, char32_t c) {
    switch (c) {
        case U'&': out += "&amp;"; break;
        case U'<': out += "&lt;"; break;
        case U'>': out += "&gt;"; break;
        case U'"': out += "&quot;"; break;
        case U'\'': out += "&#39;"; break;
        default: pc::appendUtf8(out, c);
    }
}

}  // namespace

bool isPage(std::string_view file) {
    return file.substr(0, doctype.size()) == doctype && file.find(moduleOpen) != std::string_view::npos;
}

Carried carriedProgram(std::string_view file) {
    Carried c;
    if (!isPage(file)) {
        c.ok = true;
        c.program = file;
        return c;
    }
    c.page = true;
    std::size_t open = file.find(moduleOpen);
    std::size_t close = file.find(scriptClose, open);
    if (close == std::string_view::npos) {
        c.error = msgNoModule;
        return c;
    }
    // The text is the half-open range from begin to end; in an empty element the two are equal.
    c.begin = open + moduleOpen.size();
    c.end = close;
    std::string carried;
    if (!base64Decode(file.substr(c.begin, c.end - c.begin), carried)) {
        c.error = msgBadModule;
        return c;
    }
    // An empty element is a page's template, into which a module is still
    // to be written; a module as it is comes from a page made before the
    // module was deflated.
    c.deflated = !carried.empty() && !isWasm(carried);
    if (!c.deflated) {
        c.program = std::move(carried);
    } else if (!inflated(carried, maxModuleBytes, c.program) || !isWasm(c.program)) {
        c.program.clear();
        c.error = msgNotDeflated;
        return c;
    }
    c.ok = true;
    return c;
}

// Callers check ok first: when the closing tag was not found, page is set but both offsets are
// still 0, and the new text would land in front of the whole file.
std::string withProgram(std::string_view file, const Carried& carried, std::string_view program) {
    if (!carried.page) return std::string(program);
    std::string page(file.substr(0, carried.begin));
    page += base64Encode(carried.deflated ? deflated(program) : program);
    page += file.substr(carried.end);
    BlockSearch b = findManuscriptBlock(program);
    CompileResult text = b.ok ? extractManuscript(program, b.offset, "") : CompileResult{};
    // The title comes last, since the offsets count in the file as it was read and a title of
    // another length would shift them.
    return withTitle(page, pageTitle(text.ok ? text.text : std::string()));
}

std::string pageTitle(std::string_view text) {
    std::size_t bodyStart = format::bodyStartOf(text);
    bool closed = bodyStart > 0 && static_cast<std::uint8_t>(text[bodyStart - 1]) == viewer::lineEnd;
    // Drops the header's first byte and, if there is one, its line end: with bodyStart 7 and a
    // closed line, substr(1, 5) takes bytes 1 to 5.
    std::string_view title = bodyStart > 0 ? text.substr(1, bodyStart - (closed ? 2 : 1)) : "";
    std::size_t first = title.find_first_not_of(" \t"), last = title.find_last_not_of(" \t");
    if (first == std::string_view::npos) return std::string(defaultTitle);
    std::string out;
    for (char b : title.substr(first, last - first + 1)) {
        auto byte = static_cast<std::uint8_t>(b);
        char32_t glyph = byte == viewer::tabByte || byte == 0 ? U' ' : pc::cp437ToUnicode(byte);
        appendEscaped(out, glyph);
    }
    return out;
}

std::string withTitle(std::string_view page, std::string_view escapedTitle) {
    std::size_t open = page.find(titleOpen);
    std::size_t close = open == std::string_view::npos ? open : page.find(titleClose, open);
    // Covers a missing opening tag too, as close is then npos as well; the page comes back
    // unchanged.
    if (close == std::string_view::npos) return std::string(page);
    std::string out(page.substr(0, open + titleOpen.size()));
    out += escapedTitle;
    out += page.substr(close);
    return out;
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Missing bytes count as zero bits: the single byte 0x4D makes n 0x4D0000, whose sextets
        // 19 and 16 give "TQ==".
        std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

bool base64Decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    std::uint32_t bits = 0;
    int count = 0, padding = 0;
    for (char c : text) {
        if (isBlank(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int v = sextet(c);
        // Once a '=' is seen, only blanks and more '=' may follow.
        if (v < 0 || padding > 0) return false;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            bytes += static_cast<char>(bits >> 16 & 0xFF);
            bytes += static_cast<char>(bits >> 8 & 0xFF);
            bytes += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // What is left: 2 sextets are one byte, 3 are two; 1 is no byte at all.
    if (count == 1 || padding > 2 || (padding > 0 && count + padding != 4)) return false;
    // For "TQ==" bits is 19 * 64 + 16 = 1232, and 1232 >> 4 is 0x4D again; three sextets hold 18
    // bits, so the first byte lies above the lowest 10. Padding may be absent altogether.
    if (count >= 2) bytes += static_cast<char>(bits >> (count == 2 ? 4 : 10) & 0xFF);
    if (count == 3) bytes += static_cast<char>(bits >> 2 & 0xFF);
    return true;
}

}  // namespace tools
