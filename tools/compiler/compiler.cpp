#include "tools/compiler/compiler.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/cp437.hpp"
#include "tools/compiler/format.hpp"
#include "tools/compiler/wrap.hpp"
#include "viewer/manuscript.hpp"

namespace tools {
namespace {

using namespace format;

// ---------------------------------------------------------------------------
// Messages.

constexpr const char* msgNoBodyLine = "there is no body line ";
constexpr const char* msgBodyHas = "; the body has ";
constexpr const char* msgBadUtf8 = "the source is not valid UTF-8";
constexpr const char* msgLoneCr = "a carriage return without a line feed";
constexpr const char* msgUnknownHeader = "unknown header line; the first line may be %print, %file or %title";
constexpr const char* msgHeaderBlank = "one blank must follow the header word";
constexpr const char* msgBodyLooksLikeHeader =
    "the first byte is read as a header kind (\"#\", \"f\" or \"p\"); start with a %print, %file or %title line";
constexpr const char* msgOpenBrace = "a \"{\" that opens no tag; write \"{{\" for a \"{\"";
constexpr const char* msgUnknownTag = "unknown tag ";
constexpr const char* msgBadHex = "{x..} needs exactly two hex digits, as in {x0F}";
constexpr const char* msgTagInTitle = "tags other than {{ and {xHH} have no meaning in the title";
constexpr const char* msgLineEndInTitle = "the title cannot hold a line end (byte 13)";
constexpr const char* msgBadName = "a name starts with a letter and holds letters, digits, \"-\", \"_\" and \".\"";
constexpr const char* msgDuplicateName = "the name is already given on line ";
constexpr const char* msgUnknownName = "unknown name ";
constexpr const char* msgNoReference = "a reference needs a name or a line number, as in {->intro} or {->42}";
constexpr const char* msgDigitAfterReference =
    "a visible digit right after a reference would be read as part of its line number";
constexpr const char* msgNoByte = " has no code page 437 byte";
constexpr const char* msgControlGlyph =
    " would be a control byte in the body; use its tag, or {xHH} if the byte is meant";

std::string hex4(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

std::string utf8(char32_t c) {
    std::string out;
    pc::appendUtf8(out, c);
    return out;
}

}  // namespace

// The invisible format characters: they reorder, join or hide the text
// around them, so a message that showed them could say something else
// than it seems to.
bool isPrintable(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range hidden[] = {
        {0x0000, 0x001F}, {0x007F, 0x009F},  // C0, DEL and C1 controls (U+009B is CSI on some terminals)
        {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
        {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},  // line and paragraph separators, bidi
        {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
    };
    for (const Range& r : hidden) {
        if (c >= r.first && c <= r.last) return false;
    }
    return c <= 0x10FFFF;
}

std::string printableText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t length = pc::decodeUtf8(text, i, c);
        if (length == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<std::uint8_t>(text[i])));
            out += buf;
            ++i;
            continue;
        }
        out += isPrintable(c) ? std::string(text.substr(i, length)) : hex4(c);
        i += length;
    }
    return out;
}

std::size_t malformedLength(std::string_view text, std::size_t at) {
    std::size_t n = 1;
    while (n < 4 && at + n < text.size() && (static_cast<std::uint8_t>(text[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

std::string describeCharacter(char32_t c) {
    if (!isPrintable(c)) return hex4(c);
    return "\"" + utf8(c) + "\" (" + hex4(c) + ")";
}

namespace {

std::string lines(std::uint32_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

// A character put in the place of one that is wrong, so that the columns
// after it are counted as the author sees them.
constexpr std::uint8_t standIn = '?';

// ---------------------------------------------------------------------------
// Reading the source.

// One decoded character with its place in the source.
struct SourceChar {
    char32_t code;
    SourcePos pos;
};

// Splits UTF-8 source into lines of characters. LF and CR LF end a line; a
// last line without a line end is a line too. A leading byte order mark is
// dropped, as editors add one. Bytes that are no UTF-8 and a carriage
// return alone are errors; a stand-in keeps the columns after them.
struct Decoded {
    std::vector<std::vector<SourceChar>> lines;
    std::vector<SourcePos> lineEnds;  // where each line ends, for its byte 13
};

Decoded decode(std::string_view src, const std::function<void(SourcePos, std::string)>& fail) {
    Decoded d;
    std::size_t i = 0;
    if (src.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    SourcePos pos;
    std::vector<SourceChar> line;
    while (i < src.size()) {
        auto b = static_cast<std::uint8_t>(src[i]);
        if (b == '\n' || (b == '\r' && i + 1 < src.size() && src[i + 1] == '\n')) {
            d.lines.push_back(std::move(line));
            line.clear();
            d.lineEnds.push_back(pos);
            i += b == '\r' ? 2 : 1;
            pos = SourcePos{pos.line + 1, 1};
            continue;
        }
        if (b == '\r') {
            fail(pos, msgLoneCr);
            ++i;
            continue;
        }
        char32_t c = 0;
        std::size_t length = pc::decodeUtf8(src, i, c);
        if (length == 0) {
            fail(pos, msgBadUtf8);
            c = standIn;
            length = malformedLength(src, i);
        }
        line.push_back(SourceChar{c, pos});
        ++pos.column;
        i += length;
    }
    if (!line.empty()) {
        d.lines.push_back(std::move(line));
        d.lineEnds.push_back(pos);
    }
    return d;
}

// ---------------------------------------------------------------------------
// Compiling.

// A piece of output: bytes, or a reference whose digits are known only
// once every name has its line.
struct Piece {
    std::string bytes;            // the bytes, or empty for a reference
    std::vector<SourcePos> where;
    bool isReference = false;
    std::string name;             // for a reference by name
    std::uint32_t number = 0;     // for a reference by number
    SourcePos refPos;             // the "{" of the reference
    SourcePos targetPos;          // its name or number
};

struct Label {
    std::uint32_t line;
    SourcePos pos;
};

// A word of the source against one of the format's ASCII words.
bool sameWord(std::u32string_view s, std::string_view word) {
    return std::equal(s.begin(), s.end(), word.begin(), word.end(),
                      [](char32_t a, char b) { return a == static_cast<unsigned char>(b); });
}

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Every error is told and compiling goes on: a wrong character leaves a
// stand-in, a wrong tag nothing, so that what follows is checked as the
// author meant it.
struct Compiler {
    const std::vector<LineOrigin>* origins;
    Diagnostics& errors;
    std::vector<Piece> pieces;
    std::map<std::string, Label> labels;
    std::uint32_t bodyLineEnds = 0;
    bool inBody = false;
    bool afterReference = false;  // the last thing put out was a reference
    bool anyBodyByte = false;

    void fail(SourcePos at, const std::string& what) { errors.add(originOf(at, *origins), what); }

    void putByte(std::uint8_t b, SourcePos at) {
        if (inBody && afterReference && isDigit(b)) {
            fail(at, msgDigitAfterReference);
            b = standIn;
        }
        if (inBody && !anyBodyByte && pieces.empty() && isHeaderKind(b)) {
            fail(at, msgBodyLooksLikeHeader);
            b = standIn;
        }
        afterReference = false;
        if (inBody) anyBodyByte = true;
        if (pieces.empty() || pieces.back().isReference) pieces.emplace_back();
        pieces.back().bytes += static_cast<char>(b);
        pieces.back().where.push_back(at);
        if (inBody && b == lineEnd) ++bodyLineEnds;
    }

    void putReference(Piece ref) {
        afterReference = true;
        anyBodyByte = true;
        pieces.push_back(std::move(ref));
    }

    // {xHH}: the byte, or a stand-in for a bad one.
    void hexTag(const std::vector<SourceChar>& line, std::size_t open, std::size_t close, std::u32string_view s) {
        auto charPos = [&](std::size_t k) { return line[open + 1 + k].pos; };
        std::optional<SourcePos> bad;
        for (std::size_t k = 1; k < 3 && !bad; ++k) {
            if (k >= s.size()) bad = line[close].pos;
            else if (hexValue(s[k]) < 0) bad = charPos(k);
        }
        if (!bad && s.size() > 3) bad = charPos(3);
        if (bad) {
            fail(*bad, msgBadHex);
            return putByte(standIn, line[open].pos);
        }
        std::uint8_t b = static_cast<std::uint8_t>(hexValue(s[1]) * 16 + hexValue(s[2]));
        if (!inBody && b == lineEnd) {
            fail(line[open].pos, msgLineEndInTitle);
            b = standIn;
        }
        putByte(b, line[open].pos);
    }

    void labelTag(const std::vector<SourceChar>& line, std::size_t open, std::size_t close, std::u32string_view s) {
        auto charPos = [&](std::size_t k) { return line[open + 1 + k].pos; };
        std::string name;
        if (s.size() == 1 || !isNameStart(s[1])) return fail(s.size() == 1 ? line[close].pos : charPos(1), msgBadName);
        for (std::size_t k = 1; k < s.size(); ++k) {
            if (!isNameChar(s[k])) return fail(charPos(k), msgBadName);
            name += static_cast<char>(s[k]);
        }
        auto [it, fresh] = labels.emplace(name, Label{bodyLineEnds + 1, charPos(1)});
        if (!fresh) fail(charPos(1), msgDuplicateName + std::to_string(it->second.pos.line));
    }

    void referenceTag(const std::vector<SourceChar>& line, std::size_t open, std::size_t close, std::u32string_view s) {
        auto charPos = [&](std::size_t k) { return line[open + 1 + k].pos; };
        Piece ref;
        ref.isReference = true;
        ref.refPos = line[open].pos;
        if (s.size() == 2) return fail(line[close].pos, msgNoReference);
        ref.targetPos = charPos(2);
        if (s[2] >= '0' && s[2] <= '9') {
            std::uint32_t n = 0;
            for (std::size_t k = 2; k < s.size(); ++k) {
                if (s[k] < '0' || s[k] > '9') return fail(charPos(k), msgNoReference);
                if (n < 100000) n = n * 10 + (s[k] - '0');
            }
            ref.number = n;
        } else {
            if (!isNameStart(s[2])) return fail(charPos(2), msgNoReference);
            for (std::size_t k = 2; k < s.size(); ++k) {
                if (!isNameChar(s[k])) return fail(charPos(k), msgBadName);
                ref.name += static_cast<char>(s[k]);
            }
        }
        putReference(std::move(ref));
    }

    // One tag, the characters between "{" and "}" (exclusive).
    void tag(const std::vector<SourceChar>& line, std::size_t open, std::size_t close) {
        SourcePos at = line[open].pos;
        std::u32string s;
        for (std::size_t k = open + 1; k < close; ++k) s += line[k].code;

        if (!s.empty() && s[0] == hexSign) return hexTag(line, open, close, s);
        if (!inBody) return fail(at, msgTagInTitle);
        for (const SourceWord& t : styleTags) {
            if (sameWord(s, t.word)) return putByte(t.byte, at);
        }
        if (!s.empty() && s[0] == labelSign) return labelTag(line, open, close, s);
        if (sameWord(s.substr(0, referenceSign.size()), referenceSign)) return referenceTag(line, open, close, s);

        std::string shown;
        for (char32_t c : s) shown += isPrintable(c) ? utf8(c) : hex4(c);
        fail(at, msgUnknownTag + std::string("{") + shown + "}");
    }

    void character(const SourceChar& c) {
        if (c.code == '\t') return putByte(tabByte, c.pos);
        std::optional<std::uint8_t> b = pc::unicodeToCp437(c.code);
        if (!b) {
            fail(c.pos, describeCharacter(c.code) + msgNoByte);
            return putByte(standIn, c.pos);
        }
        // The glyphs of the bytes with a meaning would change the text's
        // structure in the body; in the title only the line end would.
        bool structural = *b == lineEnd || (inBody && (*b == tabByte || *b == pickMarker || isStyleCode(*b)));
        if (structural) {
            fail(c.pos, describeCharacter(c.code) + msgControlGlyph);
            return putByte(standIn, c.pos);
        }
        putByte(*b, c.pos);
    }

    // The characters of one line from `from`, up to its end.
    void text(const std::vector<SourceChar>& line, std::size_t from) {
        for (std::size_t k = from; k < line.size(); ++k) {
            if (line[k].code != tagOpen) {
                character(line[k]);
                continue;
            }
            if (k + 1 < line.size() && line[k + 1].code == tagOpen) {
                putByte(tagOpen, line[k].pos);
                ++k;
                continue;
            }
            std::size_t close = k + 1;
            while (close < line.size() && line[close].code != tagClose && line[close].code != tagOpen) ++close;
            if (close == line.size() || line[close].code != tagClose) {
                // The rest of the line is read as text: a "{" meant as a
                // character is the likely slip.
                fail(line[k].pos, msgOpenBrace);
                putByte(standIn, line[k].pos);
                continue;
            }
            tag(line, k, close);
            k = close;
        }
    }

    // The optional header line: returns the index of the first body line.
    // An unknown header word is told, and the line is read as a header
    // line all the same, which is what its author meant.
    std::size_t header(const Decoded& d) {
        if (d.lines.empty() || d.lines[0].empty() || d.lines[0][0].code != headerSign) return 0;
        const auto& line = d.lines[0];
        std::u32string word;
        std::size_t k = 1;
        while (k < line.size() && line[k].code != ' ' && line[k].code != '\t') word += line[k++].code;
        std::uint8_t kind = viewer::headerFile;
        bool known = false;
        for (const SourceWord& h : headerWords) {
            if (sameWord(word, h.word)) kind = h.byte, known = true;
        }
        if (!known) fail(line[0].pos, msgUnknownHeader);
        else if (k < line.size() && line[k].code != ' ') fail(line[k].pos, msgHeaderBlank);
        putByte(kind, line[0].pos);
        text(line, k + 1);
        putByte(lineEnd, d.lineEnds[0]);
        return 1;
    }

    // Gives every reference its digits and joins the pieces; a reference
    // that names no line is told and left out.
    std::pair<std::string, std::vector<SourcePos>> resolve() {
        std::string out;
        std::vector<SourcePos> where;
        std::uint32_t lastLine = bodyLineEnds;
        for (const Piece& p : pieces) {
            if (!p.isReference) {
                out += p.bytes;
                where.insert(where.end(), p.where.begin(), p.where.end());
                continue;
            }
            std::uint32_t line = p.number;
            if (!p.name.empty()) {
                auto it = labels.find(p.name);
                if (it == labels.end()) {
                    fail(p.targetPos, msgUnknownName + std::string("\"") + p.name + "\"");
                    continue;
                }
                line = it->second.line;
            } else if (line < 1 || line > lastLine) {
                fail(p.targetPos, msgNoBodyLine + std::to_string(line) + msgBodyHas + lines(lastLine));
                continue;
            }
            std::string digits = std::to_string(line);
            out += static_cast<char>(pickMarker);
            out += digits;
            where.insert(where.end(), digits.size() + 1, p.refPos);
        }
        return {std::move(out), std::move(where)};
    }
};

// The rule breaks of finished bytes, each at the place of its byte.
void checkBytes(const std::string& text, const std::vector<SourcePos>& where, const std::vector<LineOrigin>& origins,
                Diagnostics& errors) {
    for (const RuleBreak& b : ruleBreaks(text, where)) errors.add(originOf(b.at, origins), b.what);
}

const std::vector<LineOrigin> noOrigins;

}  // namespace

CompileResult finishCompile(std::string text, const Diagnostics& errors, const Diagnostics& warnings,
                            std::string_view fileName) {
    CompileResult r;
    r.errors = listedLines(errors, fileName);
    r.warnings = listedLines(warnings, fileName, "warning: ");
    r.ok = errors.empty();
    if (r.ok) r.text = std::move(text);
    return r;
}

std::string compileInto(std::string_view source, const CompileOptions& options, Diagnostics& errors) {
    WrappedSource wrapped;
    const std::vector<LineOrigin>* origins = options.origins ? options.origins : &noOrigins;
    if (options.wrap) {
        wrapped = wrapSource(source);
        source = wrapped.source;
        origins = &wrapped.origins;
    }
    Compiler c{origins, errors, {}, {}, 0, false, false, false};
    Decoded d = decode(source, [&](SourcePos at, std::string what) { c.fail(at, what); });
    std::size_t first = c.header(d);
    c.inBody = true;
    for (std::size_t n = first; n < d.lines.size(); ++n) {
        c.text(d.lines[n], 0);
        c.putByte(lineEnd, d.lineEnds[n]);
    }
    auto [text, where] = c.resolve();
    checkBytes(text, where, *origins, errors);
    return std::move(text);
}

CompileResult compileManuscript(std::string_view source, std::string_view fileName, const CompileOptions& options) {
    Diagnostics errors;
    std::string text = compileInto(source, options, errors);
    return finishCompile(std::move(text), errors, Diagnostics{}, fileName);
}

CompileResult checkRawManuscript(std::string_view text, std::string_view fileName) {
    std::vector<SourcePos> where;
    where.reserve(text.size());
    SourcePos pos;
    for (char b : text) {
        where.push_back(pos);
        if (static_cast<std::uint8_t>(b) == lineEnd) pos = SourcePos{pos.line + 1, 1};
        else ++pos.column;
    }
    std::string bytes(text);
    Diagnostics errors;
    checkBytes(bytes, where, noOrigins, errors);
    return finishCompile(std::move(bytes), errors, Diagnostics{}, fileName);
}

}  // namespace tools
