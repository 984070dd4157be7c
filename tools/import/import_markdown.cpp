// Markdown in: CommonMark with GitHub's tables, strikethrough, task lists
// and autolinks, read by md4c and laid out for the reader's 80 columns.
//
// What becomes what:
//   the first level-1 heading      the title (the header line); without
//                                  one, the file's name
//   the other headings             section lines, numbered 1, 1.1, 1.1.1
//                                  from the highest level present, in
//                                  emphasis, each named for references
//   two headings or more           a contents page at the top: one entry
//                                  per top-level section, the first nine
//                                  with their digit (the menu picks)
//   *emphasis*, **strong**, `code` italic, emphasis, underline
//   ~~strikethrough~~              its text
//   [text](#heading)               its text, the section's number and a
//                                  reference to it; for one of the first
//                                  nine sections an entry of its digit
//   [text](address)                its text and the address in brackets,
//                                  once (not again when it is the text)
//   ![alt](image)                  [image: alt]
//   paragraphs, list items         wrapped at blanks; lists with "-" or
//                                  their numbers and a hanging indent,
//                                  nested ones indented; task items [x]
//   > quote                        a bar before each line
//   ---                            a line of box drawing
//   code blocks                    as they stand, indented up to four
//                                  where they fit; a line too wide cut,
//                                  with a warning
//   tables                         in columns with box drawing where they
//                                  fit, else one block per row (a warning)
//   raw HTML                       left out, one warning per block (a
//                                  block of comments alone goes quietly)
//   front matter (--- .. ---)      skipped
//
// md4c reports no places, but the text it hands over lies in the document
// itself, so each piece's place is found from its address; the few pieces
// it makes of its own (a blank, a line end) take the place before them.
#include <md4c-html.h>
#include <md4c.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/cp437.hpp"
#include "tools/compiler/format.hpp"
#include "tools/compiler/wrap.hpp"
#include "tools/import/import.hpp"
#include "tools/import/import_source.hpp"

namespace tools {
namespace {

constexpr unsigned parserFlags = MD_DIALECT_GITHUB | MD_FLAG_COLLAPSEWHITESPACE;

constexpr const char* contentsHeading = "Contents";
constexpr const char* imageOpen = "[image: ";
constexpr const char* msgHtmlBlock = "an HTML block, left out: the reader shows no HTML";
constexpr const char* msgInlineHtml = "HTML in this paragraph is left out: the reader shows no HTML";
constexpr const char* msgNoHeading = "a link to #";
constexpr const char* msgNoHeadingEnd = ", which no heading of this document has";
constexpr const char* msgTableWide = "this table is ";
constexpr const char* msgTableWideEnd = " columns wide, more than a line's 80: each row is written as a block";

// The box-drawing characters of code page 437 for tables and breaks.
constexpr std::string_view boxHorizontal = "\u2500", boxVertical = "\u2502";
constexpr std::string_view boxTop[3] = {"\u250c", "\u252c", "\u2510"};
constexpr std::string_view boxMiddle[3] = {"\u251c", "\u253c", "\u2524"};
constexpr std::string_view boxBottom[3] = {"\u2514", "\u2534", "\u2518"};
constexpr std::string_view quoteBar = "\u2502 ";

constexpr int codeIndent = 4;  // code blocks stand apart by this much where they fit
constexpr int styleUnderline = 0, styleEmphasis = 1, styleItalic = 2;

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += piece;
    return out;
}

std::string blanks(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

// ---------------------------------------------------------------------------
// Entities: numbers by their value, names through md4c's own HTML renderer,
// which knows every name HTML has.

void appendOutput(const MD_CHAR* text, MD_SIZE size, void* out) { static_cast<std::string*>(out)->append(text, size); }

std::string namedEntity(std::string_view entity) {
    std::string html;
    md_html(entity.data(), static_cast<MD_SIZE>(entity.size()), appendOutput, &html, 0, 0);
    std::string_view body = html;
    if (body.substr(0, 3) == "<p>") body.remove_prefix(3);
    if (std::size_t end = body.rfind("</p>"); end != std::string_view::npos) body = body.substr(0, end);
    static constexpr std::pair<std::string_view, char> escapes[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string out;
    for (std::size_t i = 0; i < body.size();) {
        bool escaped = false;
        for (const auto& [name, c] : escapes) {
            if (body.substr(i, name.size()) == name) {
                out += c;
                i += name.size();
                escaped = true;
                break;
            }
        }
        if (!escaped) out += body[i++];
    }
    return out;
}

std::string entityText(std::string_view entity) {
    static std::unordered_map<std::string, std::string> known;
    if (entity.size() < 3 || entity[1] != '#') {
        auto [it, fresh] = known.try_emplace(std::string(entity));
        if (fresh) it->second = namedEntity(entity);
        return it->second;
    }
    bool hex = entity[2] == 'x' || entity[2] == 'X';
    std::uint32_t value = 0;
    for (std::size_t i = hex ? 3 : 2; i < entity.size() && entity[i] != ';' && value <= 0x10FFFF; ++i) {
        char c = entity[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    bool valid = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    std::string out;
    pc::appendUtf8(out, valid ? value : 0xFFFD);
    return out;
}

// ---------------------------------------------------------------------------
// Front matter: a block of settings between "---" lines at the very top.

bool isFence(std::string_view line, bool closing) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line == "---" || (closing && line == "...");
}

std::size_t frontMatterEnd(std::string_view doc) {
    std::size_t nl = doc.find('\n');
    if (nl == std::string_view::npos || !isFence(doc.substr(0, nl), false)) return 0;
    for (std::size_t start = nl + 1; start < doc.size();) {
        std::size_t end = doc.find('\n', start);
        std::string_view line = doc.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (isFence(line, true)) return end == std::string_view::npos ? doc.size() : end + 1;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The first pass: the headings, their numbers and the names references use.

struct Heading {
    unsigned level = 0;
    std::string text;    // what it says, UTF-8, without its markup
    SourcePos at;
    bool placed = false;  // `at` is known
    std::string number;  // "2", "2.1"; empty for the title
    std::string name;    // the {#name} of its line
    int entry = 0;       // its digit on the contents page, 1..9, or 0
};

struct Plan {
    std::vector<Heading> headings;
    int title = -1;          // the index of the title heading
    bool contents = false;   // a contents page at the top
    int entries = 0;         // contents entries with a digit
    std::vector<int> tops;   // the top-level sections in order
    std::unordered_map<std::string, int> bySlug;
};

// GitHub's anchor of a heading: lower case, blanks as "-", punctuation
// left out (letters of other scripts kept).
std::string slugOf(std::string_view text) {
    std::string slug;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (c >= 'A' && c <= 'Z') slug += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || b >= 0x80) slug += c;
        else if (c == ' ') slug += '-';
    }
    return slug;
}

struct HeadingScan {
    const PlaceFinder& places;
    std::vector<Heading> headings;
    bool inHeading = false;
};

int scanEnterBlock(MD_BLOCKTYPE type, void* detail, void* data) {
    auto* scan = static_cast<HeadingScan*>(data);
    if (type != MD_BLOCK_H) return 0;
    scan->headings.emplace_back();
    scan->headings.back().level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
    scan->inHeading = true;
    return 0;
}

int scanLeaveBlock(MD_BLOCKTYPE type, void*, void* data) {
    if (type == MD_BLOCK_H) static_cast<HeadingScan*>(data)->inHeading = false;
    return 0;
}

int scanSpan(MD_SPANTYPE, void*, void*) { return 0; }

int scanText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
    auto* scan = static_cast<HeadingScan*>(data);
    if (!scan->inHeading || type == MD_TEXT_HTML) return 0;
    Heading& h = scan->headings.back();
    const char* doc = scan->places.file.data();
    if (!h.placed && text >= doc && text < doc + scan->places.file.size()) {
        h.at = scan->places.of(text, h.at);
        h.placed = true;
    }
    std::string_view piece(text, size);
    if (type == MD_TEXT_ENTITY) h.text += entityText(piece);
    else if (type == MD_TEXT_BR || type == MD_TEXT_SOFTBR) h.text += ' ';
    else if (type != MD_TEXT_NULLCHAR) h.text += piece;
    return 0;
}

// Numbers the sections: a heading is one deeper than the nearest heading
// of a higher level before it. The headings of a preamble, deeper than the
// top level and before its first heading, get no number.
void number(Plan& plan) {
    unsigned top = 7;
    for (std::size_t k = 0; k < plan.headings.size(); ++k) {
        if (static_cast<int>(k) != plan.title) top = std::min(top, plan.headings[k].level);
    }
    std::vector<unsigned> levels;
    std::vector<int> counts;
    int preamble = 0;
    for (std::size_t k = 0; k < plan.headings.size(); ++k) {
        Heading& h = plan.headings[k];
        if (static_cast<int>(k) == plan.title) continue;
        while (!levels.empty() && levels.back() > h.level) levels.pop_back(), counts.pop_back();
        if (levels.empty() && h.level > top) {
            h.name = "p" + std::to_string(++preamble);
            continue;
        }
        if (!levels.empty() && levels.back() == h.level) ++counts.back();
        else levels.push_back(h.level), counts.push_back(1);
        for (std::size_t d = 0; d < counts.size(); ++d) h.number += (d ? "." : "") + std::to_string(counts[d]);
        h.name = "s" + h.number;
        if (h.level == top) plan.tops.push_back(static_cast<int>(k));
    }
}

Plan planOf(std::string_view doc, std::size_t from, const PlaceFinder& places) {
    HeadingScan scan{places, {}, false};
    MD_PARSER parser{0, parserFlags, scanEnterBlock, scanLeaveBlock, scanSpan, scanSpan, scanText, nullptr, nullptr};
    md_parse(doc.data() + from, static_cast<MD_SIZE>(doc.size() - from), &parser, &scan);
    Plan plan;
    plan.headings = std::move(scan.headings);
    for (std::size_t k = 0; k < plan.headings.size() && plan.title < 0; ++k) {
        if (plan.headings[k].level == 1) plan.title = static_cast<int>(k);
    }
    number(plan);
    plan.contents = plan.headings.size() - (plan.title >= 0 ? 1 : 0) >= 2;
    for (std::size_t t = 0; plan.contents && t < plan.tops.size() && t < viewer::pickCapacity; ++t) {
        plan.headings[static_cast<std::size_t>(plan.tops[t])].entry = static_cast<int>(t + 1);
        plan.entries = static_cast<int>(t + 1);
    }
    std::unordered_map<std::string, int> seen;
    for (std::size_t k = 0; k < plan.headings.size(); ++k) {
        std::string slug = slugOf(plan.headings[k].text);
        int n = seen[slug]++;
        plan.bySlug.emplace(n ? slug + "-" + std::to_string(n) : slug, static_cast<int>(k));
    }
    return plan;
}

// ---------------------------------------------------------------------------
// The second pass: the document laid out as source.

struct Container {
    enum Kind { quote, list, item } kind = quote;
    bool ordered = false;
    bool tight = false;
    unsigned next = 1;         // a numbered list's next number
    char delimiter = '.';
    std::string marker;        // an item's bullet or number, with its blank
    bool markerPending = false;  // the item's first line is still to come
};

struct Link {
    std::string href;
    std::string text;  // what the link shows, UTF-8
    SourcePos at;
};

struct Cell {
    std::string source;
    int width = 0;
    MD_ALIGN align = MD_ALIGN_DEFAULT;
};

struct Renderer {
    Renderer(SourceWriter& writer, const Plan& p) : w(writer), plan(p) {}

    SourceWriter& w;
    const Plan& plan;
    std::vector<Container> stack;
    SourcePos last;  // the place of the last text read

    // The inline text of the block being read: its lines (a hard break
    // starts one) as source, and the place where it starts.
    std::vector<std::string> lines;
    SourcePos blockAt;
    bool blockPlaced = false;
    int styleCount[3] = {0, 0, 0};
    bool styleShown[3] = {false, false, false};
    bool screenLit = false;       // the last style code put out turns emphasis on
    bool afterReference = false;  // the text ends in a reference

    std::vector<Link> links;
    int imageDepth = 0;
    std::size_t headingIndex = 0;
    bool inTitle = false;
    bool inHtml = false, htmlWarned = false;
    std::string html;
    SourcePos htmlAt;
    bool inCode = false;
    std::string code;
    std::vector<SourcePos> codeAt;
    std::vector<bool> codeKnown;  // the byte lies in the file, and its place is its own
    std::vector<std::vector<Cell>> rows;
    bool inHead = false;
    bool pendingBlank = false;

    std::string& current() {
        if (lines.empty()) lines.emplace_back();
        return lines.back();
    }

    // --- places
    SourcePos placeOf(const char* text) {
        last = w.places.of(text, last);
        return last;
    }

    // --- styles: the codes put out lazily, just before the text they
    // style, so that none stands alone at a cut.
    void syncStyles() {
        bool want[3];
        for (int k = 0; k < 3; ++k) want[k] = styleCount[k] > 0;
        for (int k = 0; k < 3; ++k) {
            if (styleShown[k] && !want[k]) current() += styleTag(k, false), styleShown[k] = false, screenLit = false;
        }
        for (int k = 0; k < 3; ++k) {
            if (want[k] && !styleShown[k]) current() += styleTag(k, true), styleShown[k] = true, screenLit = true;
        }
        // One kind closed inside another: the screen shows the outer again.
        for (int k = 2; k >= 0 && !screenLit; --k) {
            if (want[k]) current() += styleTag(k, true), screenLit = true;
        }
    }
    void closeStyles() {
        int saved[3] = {styleCount[0], styleCount[1], styleCount[2]};
        std::fill(std::begin(styleCount), std::end(styleCount), 0);
        syncStyles();
        std::copy(std::begin(saved), std::end(saved), std::begin(styleCount));
    }
    static std::string styleTag(int kind, bool on) {
        return "{" + std::string(format::styleTags[kind * 2 + (on ? 0 : 1)].word) + "}";
    }

    // --- inline text
    void append(std::string_view text, SourcePos at) {
        if (text.empty() || inTitle) return;
        if (!blockPlaced) blockAt = at, blockPlaced = true;
        syncStyles();
        // A digit right after a reference would be read as its number: a
        // style code keeps them apart.
        if (afterReference && format::isDigit(static_cast<unsigned char>(text[0]))) current() += styleTag(styleUnderline, false);
        afterReference = false;
        if (!links.empty()) links.back().text += text;
        // Where HTML was left out, the blanks around it stay one.
        if (text[0] == ' ' && !current().empty() && current().back() == ' ') text.remove_prefix(1);
        w.appendText(current(), text, at);
    }
    void appendReference(const std::string& name) {
        current() += "{->" + name + "}";
        afterReference = true;
    }
    void hardBreak() {
        closeStyles();
        lines.emplace_back();
        afterReference = false;
    }

    // --- the prefix of a line: quotes' bars and items' bullets or indents.
    std::string prefix(bool first) {
        std::string p;
        for (Container& c : stack) {
            if (c.kind == Container::quote) p += quoteBar;
            else if (c.kind == Container::item) p += first && c.markerPending ? c.marker : blanks(sourceWidth(c.marker));
        }
        if (first) {
            for (Container& c : stack) c.markerPending = false;
        }
        return p;
    }
    int prefixWidth() {
        int width = 0;
        for (const Container& c : stack) {
            if (c.kind == Container::quote) width += sourceWidth(quoteBar);
            else if (c.kind == Container::item) width += sourceWidth(c.marker);
        }
        return width;
    }
    std::string barsOnly() {
        std::string p;
        for (const Container& c : stack) {
            if (c.kind == Container::quote) p += quoteBar;
        }
        return p;
    }

    // --- lines out
    bool anyBodyLine() const { return w.out.origins.size() > 1; }
    void separate() {
        if (pendingBlank && anyBodyLine()) w.blank(barsOnly(), last);
        pendingBlank = false;
    }
    // A line of the body. On its first 99 lines only the contents page may
    // hold references, when it has fewer than nine entries: there, every
    // reference is a menu pick.
    void emit(std::string text, SourcePos at) {
        std::size_t lineNumber = w.out.origins.size();
        if (lineNumber < viewer::pickLineLimit && plan.entries < viewer::pickCapacity) text = withoutReferences(text);
        w.line(std::move(text), at);
    }
    void emitWrapped(std::string_view text, std::string_view lead, std::string_view indent, SourcePos at) {
        for (WrappedLine& piece : wrapLine(text, {lead, indent, lineWidth, true})) emit(std::move(piece.text), at);
    }

    // The inline text read so far, wrapped after the prefix.
    void flushInline(bool blankAfter) {
        closeStyles();
        afterReference = false;
        bool any = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
        if (any) {
            separate();
            std::string lead = prefix(true), indent = prefix(false);
            for (std::size_t k = 0; k < lines.size(); ++k) emitWrapped(lines[k], k == 0 ? lead : indent, indent, blockAt);
            pendingBlank = blankAfter;
        }
        lines.clear();
        blockPlaced = false;
        htmlWarned = false;
    }

    bool inTightItem() const {
        for (std::size_t k = stack.size(); k-- > 0;) {
            if (stack[k].kind == Container::list) return stack[k].tight;
        }
        return false;
    }

    // --- blocks
    void enterHeading() {
        flushInline(!inTightItem());
        const Heading& h = plan.headings[headingIndex];
        inTitle = static_cast<int>(headingIndex) == plan.title;
        if (inTitle) return;
        current() += "{#" + h.name + "}";
        ++styleCount[styleEmphasis];
        if (!h.number.empty()) append(h.number + "  ", h.at);
    }
    void leaveHeading() {
        if (inTitle) {
            inTitle = false;
            lines.clear();
            blockPlaced = false;
        } else {
            --styleCount[styleEmphasis];
            pendingBlank = pendingBlank || anyBodyLine();
            std::string lead = prefix(true), indent = prefix(false);
            closeStyles();
            separate();
            const std::string& number = plan.headings[headingIndex].number;
            int numberWidth = number.empty() ? 0 : static_cast<int>(number.size()) + 2;
            if (!lines.empty()) emitWrapped(lines[0], lead, indent + blanks(numberWidth), plan.headings[headingIndex].at);
            lines.clear();
            blockPlaced = false;
            pendingBlank = true;
        }
        ++headingIndex;
    }

    void enterList(bool ordered, void* detail) {
        flushInline(false);
        separate();
        Container c;
        c.kind = Container::list;
        c.ordered = ordered;
        if (ordered) {
            auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
            c.tight = d->is_tight;
            c.next = d->start;
            c.delimiter = d->mark_delimiter;
        } else {
            c.tight = static_cast<MD_BLOCK_UL_DETAIL*>(detail)->is_tight;
        }
        stack.push_back(c);
    }
    void leaveList() {
        flushInline(false);
        stack.pop_back();
        pendingBlank = !inTightItem();
    }
    void enterItem(MD_BLOCK_LI_DETAIL* detail) {
        flushInline(!inTightItem());
        Container& list = stack.back();
        Container item;
        item.kind = Container::item;
        item.marker = list.ordered ? std::to_string(list.next++) + list.delimiter + " " : "- ";
        if (detail->is_task) item.marker += detail->task_mark == ' ' ? "[ ] " : "[x] ";
        item.markerPending = true;
        stack.push_back(item);
    }
    void leaveItem() {
        flushInline(!inTightItem());
        if (stack.back().markerPending) emit(prefix(true), last);
        stack.pop_back();
        if (inTightItem()) pendingBlank = false;
    }

    void enterQuote() {
        flushInline(true);
        separate();
        stack.emplace_back();
    }
    void leaveQuote() {
        flushInline(true);
        stack.pop_back();
        pendingBlank = true;
    }

    void rule() {
        flushInline(true);
        separate();
        std::string lead = prefix(true);
        emit(lead + repeated(boxHorizontal, lineWidth - sourceWidth(lead)), last);
        pendingBlank = true;
    }

    // --- code blocks
    // The places of one line of code: md4c hands over the blanks of an
    // indentation and the line ends as text of its own, so a line's places
    // are counted from the first of its characters that lies in the file,
    // and a line with none is the line after the one before it.
    std::vector<SourcePos> codePlaces(std::size_t start, std::size_t end, SourcePos& previous, bool& placed) {
        std::size_t known = start;
        while (known < end && !codeKnown[known]) ++known;
        SourcePos first{previous.line + 1, 1};
        placed = known < end;
        if (placed) {
            std::uint32_t before = 0;
            for (std::size_t i = start; i < known; ++i) before += (static_cast<unsigned char>(code[i]) & 0xC0) != 0x80;
            first = SourcePos{codeAt[known].line, codeAt[known].column > before ? codeAt[known].column - before : 1};
        }
        std::vector<SourcePos> at;
        SourcePos place = first;
        for (std::size_t i = start; i < end; ++i) {
            at.push_back(place);
            if ((static_cast<unsigned char>(code[i]) & 0xC0) != 0x80) ++place.column;
        }
        previous = first;
        return at;
    }
    void leaveCode() {
        inCode = false;
        std::vector<std::vector<CodeCell>> cells;
        std::vector<SourcePos> firsts;
        std::size_t firstPlaced = std::string::npos;
        SourcePos previous{last.line, 1};
        for (std::size_t start = 0; start < code.size();) {
            std::size_t end = code.find('\n', start);
            if (end == std::string::npos) end = code.size();
            bool placed = false;
            std::vector<SourcePos> at = codePlaces(start, end, previous, placed);
            if (placed && firstPlaced == std::string::npos) firstPlaced = firsts.size();
            firsts.push_back(previous);
            cells.push_back(w.codeCells(std::string_view(code).substr(start, end - start), at, previous));
            start = end + 1;
        }
        // Empty lines at the start of a block come before its first line of text.
        for (std::size_t j = 0; firstPlaced != std::string::npos && j < firstPlaced; ++j) {
            std::uint32_t back = static_cast<std::uint32_t>(firstPlaced - j);
            if (firsts[firstPlaced].line > back) firsts[j] = SourcePos{firsts[firstPlaced].line - back, 1};
        }
        code.clear();
        codeAt.clear();
        codeKnown.clear();
        if (cells.empty()) return;
        int room = lineWidth - prefixWidth(), widest = 0;
        for (const auto& line : cells) widest = std::max(widest, widthOf(line));
        int indent = std::clamp(room - widest, 0, codeIndent);
        separate();
        for (std::size_t k = 0; k < cells.size(); ++k) {
            std::string lead = prefix(true);
            w.codeLine(cells[k], cells[k].empty() ? lead : lead + blanks(indent), room - indent, firsts[k]);
        }
        pendingBlank = true;
    }
    void codeText(const MD_CHAR* text, MD_SIZE size) {
        const char* doc = w.places.file.data();
        bool known = text >= doc && text < doc + w.places.file.size();
        SourcePos at = placeOf(text);
        std::string_view piece(text, size);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            codeAt.push_back(at);
            codeKnown.push_back(known);
            if ((static_cast<unsigned char>(piece[i]) & 0xC0) != 0x80) ++at.column;
        }
        code += piece;
    }

    // --- raw HTML
    void leaveHtml() {
        inHtml = false;
        std::string_view text = html;
        std::size_t first = text.find_first_not_of(" \t\r\n"), lastChar = text.find_last_not_of(" \t\r\n");
        bool commentOnly = first != std::string_view::npos && text.substr(first, 4) == "<!--" &&
                           text.substr(0, lastChar + 1).ends_with("-->");
        if (!commentOnly) w.out.warnings.add(htmlAt, msgHtmlBlock);
        html.clear();
    }

    // --- tables
    void enterCell(MD_BLOCK_TD_DETAIL* detail) {
        lines.clear();
        rows.back().push_back(Cell{{}, 0, detail->align});
        if (inHead) ++styleCount[styleEmphasis];
    }
    void leaveCell() {
        if (inHead) --styleCount[styleEmphasis];
        closeStyles();
        std::string joined;
        for (std::size_t k = 0; k < lines.size(); ++k) joined += (k ? " " : "") + lines[k];
        lines.clear();
        afterReference = false;
        rows.back().back().source = joined;
        rows.back().back().width = sourceWidth(joined);
    }
    std::string padded(const Cell& cell, int width) {
        int room = width - cell.width;
        int before = cell.align == MD_ALIGN_RIGHT ? room : cell.align == MD_ALIGN_CENTER ? room / 2 : 0;
        return blanks(before) + cell.source + blanks(room - before);
    }
    std::string border(const std::string_view (&corners)[3], const std::vector<int>& widths) {
        std::string line(corners[0]);
        for (std::size_t c = 0; c < widths.size(); ++c)
            line += repeated(boxHorizontal, widths[c] + 2) + std::string(c + 1 < widths.size() ? corners[1] : corners[2]);
        return line;
    }
    void leaveTable() {
        std::size_t columns = 0;
        for (const auto& row : rows) columns = std::max(columns, row.size());
        std::vector<int> widths(columns, 1);
        for (auto& row : rows) {
            row.resize(columns);
            for (std::size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], row[c].width);
        }
        int total = 1;
        for (int width : widths) total += width + 3;
        separate();
        if (total <= lineWidth - prefixWidth()) boxedTable(widths);
        else rowBlocks(total);
        rows.clear();
        blockPlaced = false;
        pendingBlank = true;
    }
    void boxedTable(const std::vector<int>& widths) {
        emit(prefix(true) + border(boxTop, widths), blockAt);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::string line = prefix(false) + std::string(boxVertical);
            for (std::size_t c = 0; c < widths.size(); ++c) line += " " + padded(rows[r][c], widths[c]) + " " + std::string(boxVertical);
            emit(line, blockAt);
            if (r == 0 && rows.size() > 1) emit(prefix(false) + border(boxMiddle, widths), blockAt);
        }
        emit(prefix(false) + border(boxBottom, widths), blockAt);
    }
    // A table too wide for the line: each row a block of "heading: cell".
    void rowBlocks(int total) {
        w.out.warnings.add(blockAt, msgTableWide + std::to_string(total) + msgTableWideEnd);
        std::size_t first = rows.size() > 1 ? 1 : 0;
        for (std::size_t r = first; r < rows.size(); ++r) {
            if (r > first) w.blank(barsOnly(), blockAt);
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                std::string label = first ? visibleSource(rows[0][c].source) : "";
                std::string text = label.empty() ? rows[r][c].source : "{b}" + label + ":{/b} " + rows[r][c].source;
                std::string lead = prefix(true), indent = prefix(false);
                emitWrapped(text, lead, indent + "  ", blockAt);
            }
        }
    }

    // --- links and images
    void leaveLink() {
        // md4c may leave a link it never entered (on "![]([)]()" it does):
        // nothing to close then.
        if (links.empty()) return;
        Link link = std::move(links.back());
        links.pop_back();
        if (inTitle) return;
        if (!links.empty()) links.back().text += link.text;
        if (link.href.starts_with("#")) return internalLink(link);
        if (!sameAddress(link)) append(" (" + link.href + ")", link.at);
    }
    void internalLink(const Link& link) {
        std::string fragment = slugOf(percentDecoded(link.href.substr(1)));
        auto it = plan.bySlug.find(fragment);
        if (it == plan.bySlug.end()) {
            w.out.warnings.add(link.at, msgNoHeading + link.href.substr(1) + msgNoHeadingEnd);
            return append(" (" + link.href + ")", link.at);
        }
        if (it->second == plan.title) return;
        const Heading& h = plan.headings[static_cast<std::size_t>(it->second)];
        if (h.entry > 0) {
            append(" (" + std::to_string(h.entry), link.at);
            appendReference(h.name);
            append(")", link.at);
        } else {
            if (!h.number.empty()) append(" (" + h.number + ")", link.at);
            appendReference(h.name);
        }
    }
    static std::string percentDecoded(std::string_view s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            int hi = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1, lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
            if (s[i] == '%' && hi >= 0 && lo >= 0) out += static_cast<char>(hi * 16 + lo), i += 2;
            else out += s[i];
        }
        return out;
    }
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        c = static_cast<char>(c | 0x20);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    }
    // The address says what the text says: an autolink, a mail address.
    static bool sameAddress(const Link& link) {
        static constexpr std::string_view schemes[] = {"", "./", "mailto:", "http://", "https://", "ftp://"};
        std::string_view text = link.text, href = link.href;
        for (std::string_view scheme : schemes) {
            if (href.size() == scheme.size() + text.size() && href.starts_with(scheme) && href.ends_with(text)) return true;
        }
        return false;
    }
};

std::string attributeText(const MD_ATTRIBUTE& a) {
    std::string out;
    if (!a.substr_offsets) return std::string(a.text, a.size);
    for (unsigned k = 0; a.substr_offsets[k] < a.size; ++k) {
        std::string_view piece(a.text + a.substr_offsets[k], a.substr_offsets[k + 1] - a.substr_offsets[k]);
        out += a.substr_types[k] == MD_TEXT_ENTITY ? entityText(piece) : std::string(piece);
    }
    return out;
}

int enterBlock(MD_BLOCKTYPE type, void* detail, void* data) {
    Renderer& r = *static_cast<Renderer*>(data);
    switch (type) {
        case MD_BLOCK_QUOTE: r.enterQuote(); break;
        case MD_BLOCK_UL: r.enterList(false, detail); break;
        case MD_BLOCK_OL: r.enterList(true, detail); break;
        case MD_BLOCK_LI: r.enterItem(static_cast<MD_BLOCK_LI_DETAIL*>(detail)); break;
        case MD_BLOCK_HR: r.rule(); break;
        case MD_BLOCK_H: r.enterHeading(); break;
        case MD_BLOCK_CODE: r.flushInline(true), r.inCode = true; break;
        case MD_BLOCK_HTML: r.flushInline(true), r.inHtml = true; break;
        case MD_BLOCK_P: r.flushInline(false); break;
        case MD_BLOCK_TABLE: r.flushInline(true), r.rows.clear(); break;
        case MD_BLOCK_THEAD: r.inHead = true; break;
        case MD_BLOCK_TR: r.rows.emplace_back(); break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: r.enterCell(static_cast<MD_BLOCK_TD_DETAIL*>(detail)); break;
        default: break;
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* data) {
    Renderer& r = *static_cast<Renderer*>(data);
    switch (type) {
        case MD_BLOCK_DOC: r.flushInline(true); break;
        case MD_BLOCK_QUOTE: r.leaveQuote(); break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL: r.leaveList(); break;
        case MD_BLOCK_LI: r.leaveItem(); break;
        case MD_BLOCK_H: r.leaveHeading(); break;
        case MD_BLOCK_CODE: r.leaveCode(); break;
        case MD_BLOCK_HTML: r.leaveHtml(); break;
        case MD_BLOCK_P: r.flushInline(true); break;
        case MD_BLOCK_TABLE: r.leaveTable(); break;
        case MD_BLOCK_THEAD: r.inHead = false; break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: r.leaveCell(); break;
        default: break;
    }
    return 0;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* data) {
    Renderer& r = *static_cast<Renderer*>(data);
    switch (type) {
        case MD_SPAN_EM: ++r.styleCount[styleItalic]; break;
        case MD_SPAN_STRONG: ++r.styleCount[styleEmphasis]; break;
        case MD_SPAN_CODE: ++r.styleCount[styleUnderline]; break;
        case MD_SPAN_A:
            r.links.push_back(Link{attributeText(static_cast<MD_SPAN_A_DETAIL*>(detail)->href), {}, r.last});
            break;
        case MD_SPAN_IMG:
            if (r.imageDepth++ == 0) r.append(imageOpen, r.last);
            break;
        default: break;
    }
    return 0;
}

// A span's count down by one, never below none: md4c's leaves are not
// always paired with its enters.
bool leaveOne(int& count) {
    if (count <= 0) return false;
    --count;
    return true;
}

int leaveSpan(MD_SPANTYPE type, void*, void* data) {
    Renderer& r = *static_cast<Renderer*>(data);
    switch (type) {
        case MD_SPAN_EM: leaveOne(r.styleCount[styleItalic]); break;
        case MD_SPAN_STRONG: leaveOne(r.styleCount[styleEmphasis]); break;
        case MD_SPAN_CODE: leaveOne(r.styleCount[styleUnderline]); break;
        case MD_SPAN_A: r.leaveLink(); break;
        case MD_SPAN_IMG:
            if (leaveOne(r.imageDepth) && r.imageDepth == 0) r.append("]", r.last);
            break;
        default: break;
    }
    return 0;
}

// <br>, <br/> or <br />: a line break, which the reader has.
bool isLineBreakTag(std::string_view tag) {
    std::string folded;
    for (char c : tag) {
        if (c != ' ') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return folded == "<br>" || folded == "<br/>";
}

int text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
    Renderer& r = *static_cast<Renderer*>(data);
    if (r.inCode) {
        r.codeText(text, size);
        return 0;
    }
    SourcePos at = r.placeOf(text);
    if (r.inHtml) {
        if (r.html.empty()) r.htmlAt = at;
        r.html.append(text, size);
        return 0;
    }
    if (!r.links.empty() && r.links.back().text.empty()) r.links.back().at = at;
    switch (type) {
        case MD_TEXT_ENTITY: r.append(entityText(std::string_view(text, size)), at); break;
        case MD_TEXT_NULLCHAR: r.append("\uFFFD", at); break;
        case MD_TEXT_BR: r.hardBreak(); break;
        case MD_TEXT_SOFTBR: r.append(" ", at); break;
        case MD_TEXT_HTML:
            if (isLineBreakTag(std::string_view(text, size))) r.hardBreak();
            else if (!r.htmlWarned) r.w.out.warnings.add(at, msgInlineHtml), r.htmlWarned = true;
            break;
        default: r.append(std::string_view(text, size), at); break;
    }
    return 0;
}

// The contents page: a heading, then one entry per top-level section; the
// first nine start with their digit and a reference.
void writeContents(SourceWriter& w, const Plan& plan) {
    w.line("{b}" + std::string(contentsHeading) + "{/b}", SourcePos{});
    w.blank("", SourcePos{});
    int digits = static_cast<int>(std::to_string(plan.tops.size()).size());
    for (std::size_t t = 0; t < plan.tops.size(); ++t) {
        const Heading& h = plan.headings[static_cast<std::size_t>(plan.tops[t])];
        std::string number = std::to_string(t + 1);
        std::string lead = "  " + blanks(digits - static_cast<int>(number.size())) + number;
        if (h.entry > 0) lead += "{->" + h.name + "}";
        lead += "  ";
        std::string title;
        Diagnostics quiet;  // the heading's own line tells what cannot be shown
        std::swap(quiet, w.out.errors);
        w.appendText(title, h.text, h.at);
        std::swap(quiet, w.out.errors);
        for (WrappedLine& piece : wrapLine(title, {lead, blanks(digits + 4), lineWidth, true})) w.line(std::move(piece.text), h.at);
    }
}

}  // namespace

Imported importMarkdown(std::string_view markdown, std::string_view fileName, const ImportOptions& options) {
    SourceWriter w(markdown);
    std::size_t from = frontMatterEnd(markdown);
    Plan plan = planOf(markdown, from, w.places);
    if (plan.title >= 0) {
        const Heading& t = plan.headings[static_cast<std::size_t>(plan.title)];
        w.header(options.kind, t.text, t.at);
    } else {
        w.header(options.kind, titleFromName(fileName), SourcePos{});
    }
    if (plan.contents) writeContents(w, plan);
    Renderer r(w, plan);
    r.pendingBlank = plan.contents;
    MD_PARSER parser{0, parserFlags, enterBlock, leaveBlock, enterSpan, leaveSpan, text, nullptr, nullptr};
    md_parse(markdown.data() + from, static_cast<MD_SIZE>(markdown.size() - from), &parser, &r);
    return std::move(w.out);
}

}  // namespace tools
