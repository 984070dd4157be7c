#include "tools/print/printer_model.hpp"

#include <algorithm>
#include <array>

#include "pc/cp437.hpp"

namespace tools {
namespace {

constexpr std::uint8_t codeBackspace = 8;
constexpr std::uint8_t codeTab = 9;
constexpr std::uint8_t codeLineFeed = 10;
constexpr std::uint8_t codeFormFeed = 12;
constexpr std::uint8_t codeReturn = 13;
constexpr std::uint8_t codeEsc = 27;
constexpr std::uint8_t codeDelete = 127;
constexpr std::uint8_t codeNoBreakSpace = 255;  // prints as a blank
constexpr int tabWidth = 8;
constexpr int longestPageInches = 22;  // the longest form the printer takes

// How long the ESC commands that are not carried out are, by the byte after
// ESC: a fixed number of parameter bytes, or a length the parameters give.
enum class Shape : std::uint8_t {
    unknown,      // not a command: ESC and the byte after it
    fixed,        // `params` bytes follow
    bitImage,     // nL nH, then nL + 256 nH columns of one byte (ESC K L Y Z)
    bitImageAny,  // m nL nH, then columns of 1, 3 or 6 bytes by m (ESC *)
    bitImage9,    // m nL nH, then columns of two bytes (ESC ^, 9-dot graphics)
    tabList,      // `params` bytes, then up to 32 stops ending with a NUL
    extended,     // a byte, nL nH, then nL + 256 nH bytes (ESC ( ...)
};

struct CommandShape {
    Shape shape = Shape::unknown;
    std::uint8_t params = 0;
};

constexpr std::array<CommandShape, 128> commandShapes() {
    std::array<CommandShape, 128> t{};
    auto fixed = [&t](const char* bytes, std::uint8_t params) {
        for (const char* b = bytes; *b; ++b) t[static_cast<std::uint8_t>(*b)] = {Shape::fixed, params};
    };
    // Switches without a parameter: pitch (ESC SO double width, ESC SI
    // condensed, ESC M P g), line spacing, double strike, the eighth bit,
    // the paper sensor, print direction, the perforation skip.
    fixed("\x0e\x0f#0126789<=>GHMOPTg", 0);
    fixed("\x19 !%/3+AIJNQRSUWaijklmpqrstwx", 1);  // one parameter byte
    fixed("$\\?cef", 2);
    fixed("X:", 3);
    t['K'] = t['L'] = t['Y'] = t['Z'] = {Shape::bitImage, 2};
    t['*'] = {Shape::bitImageAny, 3};
    t['^'] = {Shape::bitImage9, 3};
    t['B'] = t['D'] = {Shape::tabList, 0};
    t['b'] = {Shape::tabList, 1};  // a channel, then the stops
    t['('] = {Shape::extended, 3};
    return t;
}
constexpr std::array<CommandShape, 128> shapes = commandShapes();
constexpr int longestTabList = 32;

// Blank pages fed one after another, all of one length.
struct BlankRun {
    int pageLength;
    int count;
};

// The printer: where the carriage and the paper stand, the styles in force,
// and the pages printed so far. Blank pages wait as runs until a page with
// ink follows them, so paper fed out after the last line costs nothing.
struct Printer {
    PrintedDocument doc;
    PrintedPage page;
    int line = 0;    // 0-based line on the page
    int column = 0;  // 0-based; printerColumns once the line is full
    int pageLength = defaultPageLength;
    std::uint8_t style = 0;
    int pagesFed = 0;
    std::vector<BlankRun> blanks;  // waiting, oldest first
};

bool pageHasInk(const PrintedPage& p) {
    for (const PrintedLine& l : p.lines)
        if (std::any_of(l.cells.begin(), l.cells.end(), hasInk)) return true;
    return false;
}

void keepBlankPage(Printer& p) {
    if (p.blanks.empty() || p.blanks.back().pageLength != p.page.pageLength) p.blanks.push_back({p.page.pageLength, 0});
    ++p.blanks.back().count;
}

void keepPage(Printer& p) {
    for (const BlankRun& run : p.blanks)
        for (int k = 0; k < run.count; ++k) p.doc.pages.push_back(PrintedPage{run.pageLength, {}});
    p.blanks.clear();
    p.doc.pages.push_back(std::move(p.page));
}

void endPage(Printer& p) {
    ++p.pagesFed;
    if (pageHasInk(p.page)) keepPage(p);
    else keepBlankPage(p);
    p.page = PrintedPage{};
    p.page.pageLength = p.pageLength;
    p.line = 0;
}

void lineFeed(Printer& p) {
    p.column = 0;
    if (++p.line >= p.page.pageLength) endPage(p);
}

// The cell under the print head, made if the line or cell is still empty.
// Lines only ever go down a page, so a new line goes at the end.
PrintedCell& cellAtHead(Printer& p) {
    std::vector<PrintedLine>& lines = p.page.lines;
    if (lines.empty() || lines.back().line != p.line) lines.push_back(PrintedLine{p.line, {}});
    std::vector<PrintedCell>& cells = lines.back().cells;
    if (cells.size() <= static_cast<std::size_t>(p.column)) cells.resize(static_cast<std::size_t>(p.column) + 1);
    return cells[static_cast<std::size_t>(p.column)];
}

// A character struck over a cell that already holds one: ink adds up. The
// same character again is the old way of printing bold, an underscore over
// a character (or a character over one) underlines it, and a blank adds
// only its underline; any other character takes the cell.
void strike(PrintedCell& cell, char32_t ch, std::uint8_t style) {
    std::uint8_t underline = cell.style & styleUnderline;
    if (ch == U' ') {
        cell.style |= style & styleUnderline;
    } else if (cell.ch == U' ') {
        cell = {ch, static_cast<std::uint8_t>(style | underline)};
    } else if (ch == U'_') {
        cell.style |= styleUnderline;
    } else if (cell.ch == U'_') {
        cell = {ch, static_cast<std::uint8_t>(style | styleUnderline)};
    } else if (cell.ch == ch) {
        cell.style |= style | styleBold;
    } else {
        cell = {ch, static_cast<std::uint8_t>(style | underline)};
    }
}

void printCharacter(Printer& p, std::uint8_t byte) {
    if (p.column >= printerColumns) lineFeed(p);  // the carriage wraps at the right margin
    char32_t ch = byte == codeNoBreakSpace ? U' ' : pc::cp437ToUnicode(byte);
    // A blank that underlines nothing leaves no mark: no cell is needed.
    if (ch != U' ' || (p.style & styleUnderline) != 0) strike(cellAtHead(p), ch, p.style);
    ++p.column;
}

void tab(Printer& p) {
    int next = (p.column / tabWidth + 1) * tabWidth;
    if (next < printerColumns) p.column = next;
}

// ESC C: the page length, and the current line becomes the top of a page.
// A page that has nothing on it yet starts over here; one with lines above
// this one ends here, and the page from this line on gets the new length.
void setPageLength(Printer& p, int lines) {
    p.pageLength = lines;
    if (!pageHasInk(p.page)) {
        p.page.lines.clear();
        p.line = 0;
    } else if (p.line > 0) {
        endPage(p);
        return;
    }
    p.page.pageLength = lines;
}

// Reads the stream; `at` is the next byte to read.
class StreamReader {
public:
    explicit StreamReader(std::string_view s) : s_(s) {}
    bool atEnd() const { return at_ >= s_.size(); }
    std::uint8_t next() { return static_cast<std::uint8_t>(s_[at_++]); }
    bool has(std::size_t n) const { return s_.size() - at_ >= n; }
    std::uint8_t peek(std::size_t k) const { return static_cast<std::uint8_t>(s_[at_ + k]); }
    // Skips n bytes; false (and at the end) when the stream has fewer.
    bool skip(std::size_t n) {
        if (!has(n)) {
            at_ = s_.size();
            return false;
        }
        at_ += n;
        return true;
    }

private:
    std::string_view s_;
    std::size_t at_ = 0;
};

std::size_t bytesPerColumn(std::uint8_t mode) { return mode >= 64 ? 6 : mode >= 32 ? 3 : 1; }

// Skips a command that is not carried out, the byte after ESC already read.
// False when the stream ends inside it.
bool skipCommand(StreamReader& in, std::uint8_t command) {
    CommandShape c = command < shapes.size() ? shapes[command] : CommandShape{};
    switch (c.shape) {
        case Shape::unknown: return true;
        case Shape::fixed: return in.skip(c.params);
        case Shape::bitImage:
        case Shape::bitImageAny:
        case Shape::bitImage9:
        case Shape::extended: {
            if (!in.has(c.params)) return in.skip(c.params);
            std::size_t count = in.peek(c.params - 2) + 256u * in.peek(c.params - 1);
            if (c.shape == Shape::bitImageAny) count *= bytesPerColumn(in.peek(0));
            if (c.shape == Shape::bitImage9) count *= 2;
            return in.skip(c.params + count);
        }
        case Shape::tabList: {
            if (!in.skip(c.params)) return false;
            for (int k = 0; k <= longestTabList; ++k) {
                if (in.atEnd()) return false;
                if (in.next() == 0) return true;
            }
            return true;
        }
    }
    return true;
}

void skipped(Printer& p, bool complete) {
    ++p.doc.skippedCodes;
    if (!complete) p.doc.cutShort = true;
}

// ESC - n: the byte 1 or 0, or the digit "1" or "0"; any other n changes nothing.
void underline(Printer& p, std::uint8_t n) {
    if (n == 1 || n == '1') p.style |= styleUnderline;
    else if (n == 0 || n == '0') p.style &= static_cast<std::uint8_t>(~styleUnderline);
    else skipped(p, true);
}

void pageLengthCommand(Printer& p, StreamReader& in) {
    if (in.atEnd()) return skipped(p, false);
    std::uint8_t n = in.next();
    if (n != 0) return setPageLength(p, n);
    if (in.atEnd()) return skipped(p, false);
    std::uint8_t inches = in.next();
    if (inches >= 1 && inches <= longestPageInches) setPageLength(p, inches * linesPerInch);
    else skipped(p, true);
}

void escape(Printer& p, StreamReader& in) {
    if (in.atEnd()) return skipped(p, false);
    std::uint8_t command = in.next();
    switch (command) {
        case 'E': p.style |= styleBold; break;
        case 'F': p.style &= static_cast<std::uint8_t>(~styleBold); break;
        case '4': p.style |= styleItalic; break;
        case '5': p.style &= static_cast<std::uint8_t>(~styleItalic); break;
        case '-':
            if (in.atEnd()) return skipped(p, false);
            underline(p, in.next());
            break;
        case 'C': pageLengthCommand(p, in); break;
        case '@':
            p.style = 0;
            setPageLength(p, defaultPageLength);
            break;
        default: skipped(p, skipCommand(in, command)); break;
    }
}

void controlCode(Printer& p, StreamReader& in, std::uint8_t b) {
    switch (b) {
        case codeReturn: p.column = 0; break;
        case codeLineFeed: lineFeed(p); break;
        case codeFormFeed:
            p.column = 0;
            endPage(p);
            break;
        case codeBackspace:
            if (p.column > 0) --p.column;
            break;
        case codeTab: tab(p); break;
        case codeEsc: escape(p, in); break;
        case 0: break;  // the printer ignores NUL, which streams use as padding
        default: skipped(p, true); break;  // pitch, cancel, bell, device select
    }
}

}  // namespace

bool hasInk(const PrintedCell& c) { return c.ch != U' ' || (c.style & styleUnderline) != 0; }

std::string lineText(const PrintedLine& line) {
    std::string out;
    std::size_t end = line.cells.size();
    while (end > 0 && line.cells[end - 1].ch == U' ') --end;
    for (std::size_t k = 0; k < end; ++k) pc::appendUtf8(out, line.cells[k].ch);
    return out;
}

PrintedDocument readPrinterStream(std::string_view stream) {
    Printer p;
    StreamReader in(stream);
    while (!in.atEnd() && p.pagesFed <= maxStreamPages) {
        std::uint8_t b = in.next();
        if (b < 32 || b == codeDelete) controlCode(p, in, b);
        else printCharacter(p, b);
    }
    // The last page counts when it has ink: a stream that ends with a form
    // feed has fed no page after it.
    if (pageHasInk(p.page)) endPage(p);
    p.doc.tooManyPages = p.pagesFed > maxStreamPages;
    if (p.doc.pages.empty()) p.doc.pages.push_back(PrintedPage{p.blanks.empty() ? p.page.pageLength : p.blanks.front().pageLength, {}});
    return std::move(p.doc);
}

}  // namespace tools
