// folio-page: writes the web page of the build, build/folio.html, around
// the reader's module: the markup of web/page.html with the style of
// page.css put in, the loader boot.js as its one script, the program
// (the code page 437 glyphs of the one table the terminal uses, runner.js,
// print.js, document.js and page.js) deflated and in base64 for the loader
// to run, all without their comments and indentation, the module deflated
// and in base64, the built-in manuscript's title, and a
// Content-Security-Policy that allows the style, the loader and the
// program by their hashes and nothing else to load.
//   folio-page WEB_FOLDER MODULE OUTPUT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "pc/cp437.hpp"
#include "tools/compiler/compiler.hpp"
#include "tools/page/page.hpp"
#include "tools/page/sha256.hpp"
#include "tools/shared/deflate.hpp"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "folio-page: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the one place marked `@NAME@`.
void put(std::string& text, const std::string& name, const std::string& value) {
    std::string mark = "@" + name + "@";
    std::size_t at = text.find(mark);
    if (at == std::string::npos) {
        std::fprintf(stderr, "folio-page: the template has no %s\n", mark.c_str());
        std::exit(1);
    }
    text.replace(at, mark.size(), value);
}

// The glyph of each byte as the page shows it; byte 0 shows as a blank.
std::string glyphTable() {
    std::string out = "const folioGlyphs = [";
    for (int b = 0; b < 256; ++b) {
        char32_t g = pc::cp437ToUnicode(static_cast<std::uint8_t>(b));
        out += (b ? "," : "") + std::to_string(g == 0 ? 0x20 : static_cast<unsigned>(g));
    }
    return out + "];\n";
}

// The page carries its scripts and style without the comments written for
// whoever reads the sources, and without indentation: lines that are only
// a // comment go, as do CSS's /* */ comments; nothing else changes (the
// sources have no template strings or other text that spans lines), but
// for the blanks of the style after : ; , { and before { }, which change no
// rule (a blank before a colon, as in "#doc :is(a)", stays).
std::string compactScript(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::size_t first = text.find_first_not_of(" \t", at);
        if (first < end && text.compare(first, 2, "//") != 0) out.append(text, first, end - first).push_back('\n');
        at = end + 1;
    }
    return out;
}

std::string compactStyle(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t open = text.find("/*", at);
        out.append(text, at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos) break;
        std::size_t close = text.find("*/", open + 2);
        at = close == std::string::npos ? text.size() : close + 2;
    }
    std::string lines = compactScript(out), tight;
    for (char c : lines) {
        char before = tight.empty() ? '\n' : tight.back();
        if (c == ' ' && std::string_view(":;,{").find(before) != std::string_view::npos) continue;
        if ((c == '{' || c == '}') && before == ' ') tight.pop_back();
        tight += c;
    }
    return tight;
}

std::string hashSource(const std::string& text) {
    auto digest = tools::sha256(text);
    return "'sha256-" + tools::base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) + "'";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: folio-page WEB_FOLDER MODULE OUTPUT\n");
        return 1;
    }
    std::string dir = argv[1];
    std::string page = readFile(dir + "/page.html");
    std::string style = compactStyle(readFile(dir + "/page.css"));
    std::string boot = compactScript(readFile(dir + "/boot.js")), program = glyphTable();
    for (const char* part : {"/runner.js", "/print.js", "/document.js", "/page.js"}) {
        program += compactScript(readFile(dir + part));
    }
    std::string module = readFile(argv[2]);
    put(page, "STYLE_HASH", hashSource(style));
    put(page, "SCRIPT_HASH", hashSource(boot) + " " + hashSource(program));
    put(page, "STYLE", style);
    put(page, "MODULE", "");
    put(page, "PROGRAM", tools::base64Encode(tools::deflated(program)));
    put(page, "SCRIPT", boot);
    // The module goes in as a bound one does, which also checks that the
    // binder finds its manuscript block.
    tools::Carried empty = tools::carriedProgram(page);
    empty.deflated = true;
    tools::BlockSearch block = tools::findManuscriptBlock(module);
    if (!empty.ok || !empty.page || !block.ok) {
        std::fprintf(stderr, "folio-page: %s\n", !block.ok ? block.error.c_str() : "the template has no module element");
        return 1;
    }
    page = tools::withProgram(page, empty, module);
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(page.data(), 1, page.size(), out) != page.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "folio-page: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
