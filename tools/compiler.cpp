/*
 * Turns UTF-8 manuscript source into code page 437 bytes, and puts raw manuscript bytes through
 * the same final check. Compiling first decodes the source into lines of characters with their
 * positions, then writes the optional header line and the body as runs of bytes and open
 * references, and last joins these once all names have their lines, so a reference may stand
 * before the name it points to. A source position travels with each output byte, which lets a rule
 * broken in the finished bytes be reported at its place in the source. The first error ends the
 * work and is returned in place of the text.
 */
#include "tools/compiler.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/cp437.hpp"
#include "tools/format.hpp"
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

// Pads to at least four digits and lets longer codes grow: a line feed gives U+000A, a language
// tag character U+E0001. Even eight digits fit the buffer.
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
    // Both ends of a range are included. The ranges are searched one by one, so their order does
    // not matter.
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
        // A length of 0 means no valid character starts here. One byte is shown as \xHH and
        // stepped over, so the loop always moves on and decoding starts afresh at the next byte.
        if (length == 0) {
            char buf[8];
            // The cast through uint8_t keeps a byte above 7F from being sign-extended where char
            // is signed: FF prints as \xFF, not as \xFFFFFFFF.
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

namespace {

// A character named in a message: quoted when it can be shown.
std::string describe(char32_t c) {
    // A hidden character is given by its number alone, since quoting it could disturb the message;
    // a visible one gives both, as in "A" (U+0041).
    if (!isPrintable(c)) return hex4(c);
    return "\"" + utf8(c) + "\" (" + hex4(c) + ")";
}

std::string lines(std::uint32_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

std::string errorLine(std::string_view fileName, SourcePos at, const std::string& what) {
    return std::string(fileName) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + what;
}

// ---------------------------------------------------------------------------
// The checks on finished bytes. `where` gives the source position of each
// byte, so that compiled and raw manuscripts report in their own terms.

std::optional<std::string> checkBytes(const std::string& text, const std::vector<SourcePos>& where,
                                      std::string_view fileName) {
    // Of all the breaks found, the first in the list is reported; an empty list means the bytes
    // are accepted.
    std::vector<RuleBreak> breaks = ruleBreaks(text, where);
    if (breaks.empty()) return std::nullopt;
    return errorLine(fileName, breaks.front().at, breaks.front().what);
}

// ---------------------------------------------------------------------------
// Reading the source.

// One decoded character with its place in the source.
struct SourceChar {
    char32_t code;
    SourcePos pos;
};

// Splits UTF-8 source into lines of characters. LF and CR LF end a line; a
// last line without a line end is a line too. A leading byte order mark is
// dropped, as editors add one.
struct Decoded {
    std::vector<std::vector<SourceChar>> lines;
    // Runs parallel to lines, one entry for each, so both take the same index.
    std::vector<SourcePos> lineEnds;  // where each line ends, for its byte 13
    std::optional<std::string> error;
};

Decoded decode(std::string_view src, std::string_view fileName) {
    Decoded d;
    std::size_t i = 0;
    // On a source shorter than three bytes substr gives what there is, so the comparison just
    // fails. The mark does not move the column.
    if (src.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    SourcePos pos;
    std::vector<SourceChar> line;
    while (i < src.size()) {
        auto b = static_cast<std::uint8_t>(src[i]);
        // For CR LF the test matches at the CR, so the line end's position is the CR's and both
        // bytes are consumed together. A CR without LF falls through to the error below.
        if (b == '\n' || (b == '\r' && i + 1 < src.size() && src[i + 1] == '\n')) {
            d.lines.push_back(std::move(line));
            // A moved-from vector has no promised content, so it is cleared before the next line
            // is gathered.
            line.clear();
            d.lineEnds.push_back(pos);
            i += b == '\r' ? 2 : 1;
            pos = SourcePos{pos.line + 1, 1};
            continue;
        }
        if (b == '\r') {
            d.error = errorLine(fileName, pos, msgLoneCr);
            return d;
        }
        char32_t c = 0;
        std::size_t length = pc::decodeUtf8(src, i, c);
        if (length == 0) {
            d.error = errorLine(fileName, pos, msgBadUtf8);
            return d;
        }
        line.push_back(SourceChar{c, pos});
        // Columns count characters, not bytes: after a two-byte letter such as "é" the column has
        // grown by one, while i has grown by two.
        ++pos.column;
        i += length;
    }
    // A source that ends with a line end adds no empty line here: "a" and "a" with a line feed
    // both give one line, and an empty source gives none.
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
    // For a run of bytes, where holds one position for each byte here, as resolve() copies the two
    // side by side.
    std::string bytes;            // the bytes, or empty for a reference
    std::vector<SourcePos> where;
    bool isReference = false;
    std::string name;             // for a reference by name
    std::uint32_t number = 0;     // for a reference by number
    SourcePos refPos;             // the "{" of the reference
    SourcePos targetPos;          // its name or number
};

// The line is counted in the compiled body, the position in the source; the two differ when there
// is a header line or a {xHH} that writes a line end.
struct Label {
    std::uint32_t line;
    SourcePos pos;
};

// A word of the source against one of the format's ASCII words.
bool sameWord(std::u32string_view s, std::string_view word) {
    // The form with both ends given also compares lengths, so a word that merely starts like the
    // other does not match.
    return std::equal(s.begin(), s.end(), word.begin(), word.end(),
                      [](char32_t a, char b) { return a == static_cast<unsigned char>(b); });
}

// Gives 0 to 15, or -1 for anything that is not a hex digit; "f" and "F" both give 15.
int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// The state of one compilation. The header is written while inBody is false, then inBody is set
// and the body lines follow; resolve() comes last, since it needs all labels and the final count
// of line ends.
struct Compiler {
    std::string_view fileName;
    std::vector<Piece> pieces;
    std::map<std::string, Label> labels;
    std::uint32_t bodyLineEnds = 0;
    bool inBody = false;
    bool afterReference = false;  // the last thing put out was a reference
    bool anyBodyByte = false;
    std::optional<std::string> error;

    void fail(SourcePos at, const std::string& what) {
        // Later errors are dropped, so the message names the first fault even when a caller goes
        // on for a step after failing.
        if (!error) error = errorLine(fileName, at, what);
    }

    void putByte(std::uint8_t b, SourcePos at) {
        // After {->42} a visible 7 would make the digits read 427. A label in between writes no
        // byte and leaves afterReference set, so the digit is still refused, as is one written as
        // {xHH}.
        if (inBody && afterReference && isDigit(b)) return fail(at, msgDigitAfterReference);
        // With a header line, pieces already holds its bytes and the body may start with any of
        // these characters. Without one, the first body byte would be taken for a header kind.
        if (inBody && !anyBodyByte && pieces.empty() && isHeaderKind(b)) return fail(at, msgBodyLooksLikeHeader);
        afterReference = false;
        if (inBody) anyBodyByte = true;
        // Bytes gather in the last piece until a reference ends the run; the next byte then opens
        // a new piece.
        if (pieces.empty() || pieces.back().isReference) pieces.emplace_back();
        pieces.back().bytes += static_cast<char>(b);
        pieces.back().where.push_back(at);
        if (inBody && b == lineEnd) ++bodyLineEnds;
    }

    // No check for the title is needed here, because tag() refuses a reference outside the body
    // before it gets this far.
    void putReference(Piece ref) {
        afterReference = true;
        anyBodyByte = true;
        pieces.push_back(std::move(ref));
    }

    // One tag, the characters between "{" and "}" (exclusive).
    void tag(const std::vector<SourceChar>& line, std::size_t open, std::size_t close) {
        SourcePos at = line[open].pos;
        std::u32string s;
        for (std::size_t k = open + 1; k < close; ++k) s += line[k].code;
        // Turns an index into s into a source position; the 1 steps over the "{" that s leaves
        // out.
        auto charPos = [&](std::size_t k) { return line[open + 1 + k].pos; };

        // Hex tags are handled before the title check below because they are allowed in the title.
        // {x0F} gives 0 * 16 + 15 = 15. The byte goes straight to putByte(), past the glyph check
        // in character(), which is how a control byte can be written on purpose.
        if (!s.empty() && s[0] == hexSign) {
            for (std::size_t k = 1; k < 3; ++k) {
                if (k >= s.size()) return fail(line[close].pos, msgBadHex);
                if (hexValue(s[k]) < 0) return fail(charPos(k), msgBadHex);
            }
            if (s.size() > 3) return fail(charPos(3), msgBadHex);
            std::uint8_t b = static_cast<std::uint8_t>(hexValue(s[1]) * 16 + hexValue(s[2]));
            if (!inBody && b == lineEnd) return fail(at, msgLineEndInTitle);
            return putByte(b, at);
        }
        if (!inBody) return fail(at, msgTagInTitle);

        for (const SourceWord& t : styleTags) {
            if (sameWord(s, t.word)) return putByte(t.byte, at);
        }

        if (!s.empty() && s[0] == labelSign) {
            std::string name;
            if (s.size() == 1 || !isNameStart(s[1])) return fail(s.size() == 1 ? line[close].pos : charPos(1), msgBadName);
            for (std::size_t k = 1; k < s.size(); ++k) {
                if (!isNameChar(s[k])) return fail(charPos(k), msgBadName);
                name += static_cast<char>(s[k]);
            }
            auto [it, fresh] = labels.emplace(name, Label{bodyLineEnds + 1, charPos(1)});
            if (!fresh) return fail(charPos(1), msgDuplicateName + std::to_string(it->second.pos.line));
            return;
        }

        if (sameWord(s.substr(0, referenceSign.size()), referenceSign)) {
            Piece ref;
            ref.isReference = true;
            ref.refPos = at;
            if (s.size() == 2) return fail(line[close].pos, msgNoReference);
            ref.targetPos = charPos(2);
            // The first character decides the kind: a digit makes the rest a line number, anything
            // else must start a name. The range of the number is checked in resolve(), when the
            // body's length is known.
            if (s[2] >= '0' && s[2] <= '9') {
                std::uint32_t n = 0;
                for (std::size_t k = 2; k < s.size(); ++k) {
                    if (s[k] < '0' || s[k] > '9') return fail(charPos(k), msgNoReference);
                    // Growth stops at six digits, so a long number cannot overflow: 1234567 is
                    // kept as 123456. The digits after that are still checked.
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
            return putReference(std::move(ref));
        }

        std::string shown;
        // The tag's text is outside input, so hidden characters are shown by number and cannot
        // change how the message reads.
        for (char32_t c : s) shown += isPrintable(c) ? utf8(c) : hex4(c);
        fail(at, msgUnknownTag + std::string("{") + shown + "}");
    }

    void character(const SourceChar& c) {
        // A tab is let through before the check on glyphs, which would otherwise refuse its byte
        // in the body.
        if (c.code == '\t') return putByte(tabByte, c.pos);
        std::optional<std::uint8_t> b = pc::unicodeToCp437(c.code);
        if (!b) return fail(c.pos, describe(c.code) + msgNoByte);
        // The glyphs of the bytes with a meaning would change the text's
        // structure in the body; in the title only the line end would.
        bool structural = *b == lineEnd || (inBody && (*b == tabByte || *b == pickMarker || isStyleCode(*b)));
        if (structural) return fail(c.pos, describe(c.code) + msgControlGlyph);
        putByte(*b, c.pos);
    }

    // The characters of one line from `from`, up to its end.
    void text(const std::vector<SourceChar>& line, std::size_t from) {
        for (std::size_t k = from; k < line.size() && !error; ++k) {
            if (line[k].code != tagOpen) {
                character(line[k]);
                continue;
            }
            // Pairs are taken from the left: of three braces in a row, the first two give one "{"
            // and the third opens a tag.
            if (k + 1 < line.size() && line[k + 1].code == tagOpen) {
                putByte(tagOpen, line[k].pos);
                ++k;
                continue;
            }
            std::size_t close = k + 1;
            while (close < line.size() && line[close].code != tagClose && line[close].code != tagOpen) ++close;
            // The search stops at another "{" as well as at the end of the line, so a tag cannot
            // span lines, and in "{a{b}" the first brace is the one reported.
            if (close == line.size() || line[close].code != tagClose) return fail(line[k].pos, msgOpenBrace);
            tag(line, k, close);
            k = close;
        }
    }

    // The optional header line: returns the index of the first body line.
    std::size_t header(const Decoded& d) {
        if (d.lines.empty() || d.lines[0].empty() || d.lines[0][0].code != headerSign) return 0;
        const auto& line = d.lines[0];
        std::u32string word;
        std::size_t k = 1;
        while (k < line.size() && line[k].code != ' ' && line[k].code != '\t') word += line[k++].code;
        std::optional<std::uint8_t> kind;
        for (const SourceWord& h : headerWords) {
            if (sameWord(word, h.word)) kind = h.byte;
        }
        if (!kind) {
            fail(line[0].pos, msgUnknownHeader);
            return 0;
        }
        // The word ends at a blank, a tab or the end of the line, so what is refused here is a
        // tab.
        if (k < line.size() && line[k].code != ' ') {
            fail(line[k].pos, msgHeaderBlank);
            return 0;
        }
        putByte(*kind, line[0].pos);
        // k + 1 skips the one blank; further blanks belong to the title. When the line ends with
        // the word, the start lies past its end and the title stays empty.
        text(line, k + 1);
        putByte(lineEnd, d.lineEnds[0]);
        return 1;
    }

    // Gives every reference its digits and joins the pieces.
    std::optional<std::pair<std::string, std::vector<SourcePos>>> resolve() {
        std::string out;
        std::vector<SourcePos> where;
        // Each body line gets its line end after its text, so this count is the number of the last
        // body line.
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
                    return std::nullopt;
                }
                // A label's line needs no range check: the line end written after the label's own
                // line makes it at most lastLine.
                line = it->second.line;
            } else if (line < 1 || line > lastLine) {
                fail(p.targetPos, msgNoBodyLine + std::to_string(line) + msgBodyHas + lines(lastLine));
                return std::nullopt;
            }
            // {->42} becomes the marker and "42", three bytes that all take the position of the
            // opening brace, so the positions stay in step with the bytes.
            std::string digits = std::to_string(line);
            out += static_cast<char>(pickMarker);
            out += digits;
            where.insert(where.end(), digits.size() + 1, p.refPos);
        }
        return std::make_pair(std::move(out), std::move(where));
    }
};

}  // namespace

CompileResult compileManuscript(std::string_view source, std::string_view fileName) {
    Decoded d = decode(source, fileName);
    if (d.error) return CompileResult{false, {}, *d.error};
    Compiler c;
    c.fileName = fileName;
    std::size_t first = c.header(d);
    // Set even if the header failed; the loop then does not run, because it tests the error first.
    c.inBody = true;
    for (std::size_t n = first; n < d.lines.size() && !c.error; ++n) {
        c.text(d.lines[n], 0);
        if (!c.error) c.putByte(lineEnd, d.lineEnds[n]);
    }
    if (c.error) return CompileResult{false, {}, *c.error};
    auto joined = c.resolve();
    // resolve() gives nothing only after calling fail(), so the error is set here.
    if (!joined) return CompileResult{false, {}, *c.error};
    if (auto e = checkBytes(joined->first, joined->second, fileName)) return CompileResult{false, {}, *e};
    return CompileResult{true, std::move(joined->first), {}};
}

// The bytes are returned unchanged if they pass. Positions count bytes here, not characters, and a
// new line starts after each lineEnd byte, which itself still belongs to the line it ends.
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
    if (auto e = checkBytes(bytes, where, fileName)) return CompileResult{false, {}, *e};
    return CompileResult{true, std::move(bytes), {}};
}

}  // namespace tools
