// The screen writer's cursor moves (see terminal_screen.hpp): the cheapest
// way from where the cursor is to a cell, chosen by the lengths of the
// codes before any byte is built.
//
// Entry points: moveTo, the move itself (home, an address, along the row,
// line feeds and then along, a row address and then along), planned by
// planAlong and sent by appendAlong; and the tables of codes worked out
// once (fillTable, tableCode), which the scrolls take theirs from too.
#include "host/terminal/terminal_screen.hpp"

#include <string>
#include <string_view>

#include "host/terminal/terminal_codes.hpp"
#include "host/terminal/terminal_info.hpp"
#include "host/terminal/terminal_screen_cell.hpp"

namespace host {
namespace {

// A code of one parameter written PREFIX [%i] %p1 %d SUFFIX, as the moves
// of ANSI terminals are ("\033[%i%p1%dG"): its expansion for n is the
// prefix, n (one more after %i) in decimal and the suffix, made without
// the parameter language.
struct SimpleForm {
    bool simple = false;
    std::string_view prefix, suffix;
    int add = 0;

    explicit SimpleForm(const std::string& capability) {
        std::size_t at = capability.find('%');
        if (at == std::string::npos || capability.find('$') < at) return;
        std::string_view rest = std::string_view(capability).substr(at);
        if (rest.starts_with("%i")) {
            add = 1;
            rest.remove_prefix(2);
        }
        if (!rest.starts_with("%p1%d")) return;
        rest.remove_prefix(5);
        if (rest.find_first_of("%$") != std::string_view::npos) return;
        prefix = std::string_view(capability).substr(0, at);
        suffix = rest;
        simple = true;
    }
    // False where the form is not simple, or the code does not fit.
    bool into(int n, TermScreen::Code& c) const {
        if (!simple || n < 0 || prefix.size() + 10 + suffix.size() > TermScreen::Code::room) return false;
        char* out = c.bytes;
        for (char ch : prefix) *out++ = ch;
        out += terminfo::writeDecimal(out, static_cast<unsigned>(n + add));
        for (char ch : suffix) *out++ = ch;
        c.size = static_cast<std::size_t>(out - c.bytes);
        return true;
    }
};

}  // namespace

// An entry of a table not worked out yet (tableCode, inline).
void TermScreen::makeCode(Code& c, const std::string& capability, int n) {
    if (!SimpleForm(capability).into(n, c)) c.size = withParametersInto(capability, n, 0, c.bytes, Code::room);
    c.ready = true;
}

// Every entry of a table, the form of its code looked at once.
void TermScreen::fillTable(Code (&table)[tableSize], const std::string& capability) {
    SimpleForm form(capability);
    for (int n = 0; n < tableSize; ++n) {
        Code& c = table[n];
        if (!form.into(n, c)) c.size = withParametersInto(capability, n, 0, c.bytes, Code::room);
        c.ready = true;
    }
}

// The shortest way along one row from fromColumn (-1: not known) to
// toColumn, shorter than `limit` bytes: staying, writing again what the
// cells already show in the colours already set, a move right, a carriage
// return and either, or a column address. Only lengths are worked out; the
// codes of the winner are built by appendAlong.
TermScreen::Along TermScreen::planAlong(int row, int fromColumn, int toColumn, std::size_t limit) {
    Along best{Along::none, limit};
    auto offer = [&](Along::Kind kind, std::size_t size) {
        if (size < best.size) best = {kind, size};
    };
    std::size_t cr = codes_.carriageReturn.size();
    if (fromColumn == toColumn) offer(Along::stay, 0);
    if (fromColumn >= 0 && fromColumn < toColumn) {
        offer(Along::rewrite, rewriteSize(row, fromColumn, toColumn, best.size));
        if (!codes_.right.empty() && toColumn - fromColumn < tableSize)
            offer(Along::right, tableCode(right_, codes_.right, toColumn - fromColumn).size);
    }
    if (best.size > cr) offer(Along::crRewrite, cr + rewriteSize(row, 0, toColumn, best.size - cr));
    if (toColumn > 0 && !codes_.right.empty() && toColumn < tableSize)
        offer(Along::crRight, cr + tableCode(right_, codes_.right, toColumn).size);
    if (!codes_.columnTo.empty() && toColumn < tableSize) offer(Along::column, tableCode(columnTo_, codes_.columnTo, toColumn).size);
    return best;
}

// The bytes of writing again the cells from..to-1 of a row as they are
// shown, or `limit` when that is not shorter than limit or a cell is not in
// the colours set.
std::size_t TermScreen::rewriteSize(int row, int from, int to, std::size_t limit) const {
    // Each cell takes a byte at least.
    if (to - from >= static_cast<int>(limit)) return limit;
    const Cell* shown = shownRow(row);
    std::size_t size = 0;
    for (int c = from; c < to; ++c) {
        Cell k = shown[c];
        if (!fits(k)) return limit;
        size += utf8_ ? utf8Size(glyphIn(k)) : 1;
        if (size >= limit) return limit;
    }
    return size;
}

void TermScreen::appendAlong(Along::Kind kind, int row, int fromColumn, int toColumn) {
    auto rewrite = [&](int from) {
        for (int c = from; c < toColumn; ++c) appendGlyph(out_, shownAt(row, c));
    };
    switch (kind) {
        case Along::none:
        case Along::stay: break;
        case Along::rewrite: rewrite(fromColumn); break;
        case Along::right: append(tableCode(right_, codes_.right, toColumn - fromColumn)); break;
        case Along::crRewrite:
            out_ += codes_.carriageReturn;
            rewrite(0);
            break;
        case Along::crRight:
            out_ += codes_.carriageReturn;
            append(tableCode(right_, codes_.right, toColumn));
            break;
        case Along::column: append(tableCode(columnTo_, codes_.columnTo, toColumn)); break;
    }
}

// The cheapest move of the cursor: home, an address, along the row, line
// feeds down and then along, or a row address and then along.
void TermScreen::moveTo(int row, int column) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    // To the start of the next row, the commonest move of a frame: a line
    // feed and a carriage return, shorter than any of the others.
    if (feedsFirst_ && column == 0 && cursorRow_ >= 0 && row == cursorRow_ + 1 && lineFeedSafe(cursorRow_, row)) {
        out_ += '\n';
        if (cursorColumn_ != 0) out_ += codes_.carriageReturn;
        cursorRow_ = row;
        cursorColumn_ = 0;
        return;
    }
    enum class Way : std::uint8_t { home, address, along, feeds, rowAddress } way = Way::address;
    char address[Code::room];
    std::size_t best = 0;
    // ESC [ row ; column H, and ESC [ row H for the first column: only its
    // length, until it is the way taken.
    auto digits = [](int n) {
        std::size_t d = 1;
        for (; n >= 10; n /= 10) ++d;
        return d;
    };
    if (codes_.ansiCursor) best = 3 + digits(row + 1) + (column > 0 ? 1 + digits(column + 1) : 0);
    else best = withParametersInto(codes_.cursorTo, row, column, address, sizeof address);
    if (row == 0 && column == 0 && !codes_.home.empty() && codes_.home.size() <= best) {
        way = Way::home;
        best = codes_.home.size();
    }
    bool feeds = cursorRow_ >= 0 && row > cursorRow_ && lineFeedSafe(cursorRow_, row);
    bool rowAddress = !codes_.rowTo.empty() && cursorRow_ != row && row < tableSize;
    Along along{Along::none, 0};
    if (row == cursorRow_ || feeds || rowAddress) along = planAlong(row, cursorColumn_, column, best);
    if (along.kind != Along::none) {
        std::size_t down = static_cast<std::size_t>(row - cursorRow_);
        if (row == cursorRow_ && along.size < best) {
            way = Way::along;
            best = along.size;
        }
        if (feeds && down + along.size < best) {
            way = Way::feeds;
            best = down + along.size;
        }
        if (rowAddress && tableCode(rowTo_, codes_.rowTo, row).size + along.size < best) way = Way::rowAddress;
    }
    switch (way) {
        case Way::home: out_ += codes_.home; break;
        case Way::address:
            if (codes_.ansiCursor) {
                std::size_t n = 2;
                address[0] = '\033';
                address[1] = '[';
                n += terminfo::writeDecimal(address + n, static_cast<unsigned>(row + 1));
                if (column > 0) {
                    address[n++] = ';';
                    n += terminfo::writeDecimal(address + n, static_cast<unsigned>(column + 1));
                }
                address[n++] = 'H';
                best = n;
            }
            out_.append(address, best);
            break;
        case Way::along: appendAlong(along.kind, row, cursorColumn_, column); break;
        case Way::feeds:
            out_.append(static_cast<std::size_t>(row - cursorRow_), '\n');
            appendAlong(along.kind, row, cursorColumn_, column);
            break;
        case Way::rowAddress:
            append(tableCode(rowTo_, codes_.rowTo, row));
            appendAlong(along.kind, row, cursorColumn_, column);
            break;
    }
    cursorRow_ = row;
    cursorColumn_ = column;
}

}  // namespace host
