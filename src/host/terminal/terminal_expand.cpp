// The terminfo parameter language: a code such as "\033[%i%p1%d;%p2%dH"
// is a small stack program run over the parameters as it is copied out,
// into a buffer of the caller's: a code sent for each cursor move costs no
// allocation.
#include <algorithm>
#include <cstdio>

#include "host/terminal/terminal_info.hpp"

namespace host::terminfo {
namespace {

constexpr int stackDepth = 20;
// A width or precision beyond any real code is held to this.
constexpr int widestField = 99;

// What a code works on as it runs: its parameters (%p1 .. %p9, which %i
// changes), its variables (%Pa .. %Pz and %PA .. %PZ) and the stack of
// values its operators take from and push onto.
struct ParameterStack {
    int parameters[9] = {};
    int dynamicVariables[26] = {}, staticVariables[26] = {};
    int values[stackDepth] = {};
    int depth = 0;

    void push(int v) {
        if (depth < stackDepth) values[depth++] = v;
    }
    // An empty stack gives 0, as it does in every terminfo library.
    int pop() { return depth > 0 ? values[--depth] : 0; }
};

// Where the expansion goes: at most `room` bytes; what does not fit is cut.
struct Output {
    char* bytes;
    std::size_t room, size = 0;
    void put(char c) {
        if (size < room) bytes[size++] = c;
    }
    void put(const char* s, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) put(s[k]);
    }
};

// Past the part of a condition that is not taken: from just after %t to
// just after its %e (when `toElse`) or its %;, whichever comes first at
// the same depth.
std::size_t skipBranch(std::string_view code, std::size_t at, bool toElse) {
    int nesting = 0;
    while (at + 1 < code.size()) {
        if (code[at] != '%') {
            ++at;
            continue;
        }
        char c = code[at + 1];
        at += 2;
        if (c == '?') ++nesting;
        else if (c == ';' && nesting-- == 0) return at;
        else if (c == 'e' && toElse && nesting == 0) return at;
    }
    return code.size();
}

int binary(char op, int a, int b) {
    switch (op) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        case '/': return b ? a / b : 0;
        case 'm': return b ? a % b : 0;
        case '&': return a & b;
        case '|': return a | b;
        case '^': return a ^ b;
        case '=': return a == b;
        case '<': return a < b;
        case '>': return a > b;
        case 'A': return a && b;
        case 'O': return a || b;
        default: return 0;
    }
}

// A printf-style output of the top of the stack: %[[:]flags][width[.precision]]{doxXs},
// starting at code[at] just after the '%'. Returns the position after it,
// or `at` when there is no such field there.
std::size_t formatted(std::string_view code, std::size_t at, ParameterStack& stack, Output& out) {
    // The plain %d, nearly the only field terminals use, without printf.
    if (at < code.size() && code[at] == 'd') {
        int v = stack.pop();
        char digits[10];
        std::size_t n = writeDecimal(digits, v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v));
        if (v < 0) out.put('-');
        for (std::size_t k = 0; k < n; ++k) out.put(digits[k]);
        return at + 1;
    }
    std::size_t i = at;
    if (i < code.size() && code[i] == ':') ++i;
    std::string format = "%";
    while (i < code.size() && (code[i] == '-' || code[i] == '+' || code[i] == '#' || code[i] == ' ')) format += code[i++];
    // The width and precision as written (a leading 0 pads with zeros),
    // each held to two digits.
    auto digits = [&]() {
        std::size_t start = i;
        while (i < code.size() && code[i] >= '0' && code[i] <= '9') ++i;
        std::string_view d = code.substr(start, i - start);
        format += d.size() > 2 ? std::to_string(widestField) : std::string(d);
    };
    digits();
    if (i < code.size() && code[i] == '.') {
        format += code[i++];
        digits();
    }
    if (i >= code.size() || std::string_view("doxXs").find(code[i]) == std::string_view::npos) return at;
    char conversion = code[i] == 's' ? 'd' : code[i];  // string parameters are never passed
    format += conversion;
    int v = stack.pop();
    char buf[2 * widestField + 8];
    int n = conversion == 'd' ? std::snprintf(buf, sizeof buf, format.c_str(), v)
                              : std::snprintf(buf, sizeof buf, format.c_str(), static_cast<unsigned>(v));
    if (n > 0) out.put(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
    return i + 1;
}

}  // namespace

std::size_t expandInto(std::string_view code, const int* parameters, std::size_t count, char* bytes,
                       std::size_t room) {
    ParameterStack stack;
    std::copy_n(parameters, std::min<std::size_t>(count, 9), stack.parameters);
    // A code written the termcap way names no parameter: they are taken in
    // order, as if pushed last to first.
    if (code.find("%p") == std::string_view::npos)
        for (int i = 8; i >= 0; --i) stack.push(stack.parameters[i]);
    Output out{bytes, room};
    std::size_t i = 0;
    while (i < code.size()) {
        char c = code[i++];
        if (c != '%') {
            out.put(c);
            continue;
        }
        if (i >= code.size()) break;
        char op = code[i++];
        char arg = i < code.size() ? code[i] : '\0';
        switch (op) {
            case '%': out.put('%'); break;
            // The code is a C string: a NUL would end it, so it goes out as 0200.
            case 'c': {
                int v = stack.pop();
                out.put(static_cast<char>(v ? v : 0200));
                break;
            }
            case 'p':
                if (arg >= '1' && arg <= '9') stack.push(stack.parameters[arg - '1']);
                ++i;
                break;
            case 'P':
            case 'g': {
                int* var = arg >= 'a' && arg <= 'z'   ? &stack.dynamicVariables[arg - 'a']
                           : arg >= 'A' && arg <= 'Z' ? &stack.staticVariables[arg - 'A']
                                                      : nullptr;
                if (var && op == 'P') *var = stack.pop();
                else if (var) stack.push(*var);
                ++i;
                break;
            }
            case '\'':
                stack.push(static_cast<unsigned char>(arg));
                i = std::min(i + 2, code.size());  // the character and the closing quote
                break;
            case '{': {
                int v = 0;
                while (i < code.size() && code[i] >= '0' && code[i] <= '9') v = v * 10 + (code[i++] - '0');
                if (i < code.size() && code[i] == '}') ++i;
                stack.push(v);
                break;
            }
            case 'l':  // a string's length; strings are never passed
                stack.pop();
                stack.push(0);
                break;
            case '!': stack.push(!stack.pop()); break;
            case '~': stack.push(~stack.pop()); break;
            case 'i': ++stack.parameters[0], ++stack.parameters[1]; break;
            case '?':
            case ';': break;
            case 't':
                if (!stack.pop()) i = skipBranch(code, i, true);
                break;
            case 'e': i = skipBranch(code, i, false); break;
            default:
                if (std::string_view("+-*/m&|^=<>AO").find(op) != std::string_view::npos) {
                    int b = stack.pop(), a = stack.pop();
                    stack.push(binary(op, a, b));
                } else {
                    // Anything else that is no output field is left out.
                    std::size_t next = formatted(code, i - 1, stack, out);
                    if (next != i - 1) i = next;
                }
        }
    }
    return out.size;
}

std::size_t writeDecimal(char* out, unsigned n) {
    // The rows and columns of a move, the commonest, at once.
    if (n < 10) {
        out[0] = static_cast<char>('0' + n);
        return 1;
    }
    if (n < 100) {
        out[0] = static_cast<char>('0' + n / 10);
        out[1] = static_cast<char>('0' + n % 10);
        return 2;
    }
    char digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

std::string expand(std::string_view code, const std::vector<int>& parameters) {
    char bytes[1024];
    return std::string(bytes, expandInto(code, parameters.data(), parameters.size(), bytes, sizeof bytes));
}

}  // namespace host::terminfo
