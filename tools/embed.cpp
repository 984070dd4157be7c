// Writes a manuscript file as the C++ definition of the manuscript block.
// Line feeds become line ends (13); a carriage return before one is dropped.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "viewer/manuscript.hpp"

// Turns a manuscript file into C++ source in one pass: read all bytes, normalise the line ends,
// check the length, print the block. The output is opened only after the text has passed its
// check, so a refused text leaves an existing output file as it was.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: folio-embed SOURCE OUTPUT.cpp\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "folio-embed: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i] == '\n' ? '\r' : raw[i];
    }
    if (text.empty() || text.size() >= viewer::manuscriptCapacity) {
        std::fprintf(stderr, "folio-embed: %s: text must be 1 to 19999 bytes\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    std::fprintf(out, "#include \"viewer/manuscript.hpp\"\nnamespace viewer {\nManuscriptBlock manuscript = {\n");
    // The count is one more than the text, so 5 bytes give 6; the size check above leaves room for
    // that extra byte, the first blank of the padding.
    std::fprintf(out, "    {'F','O','L','I','O','-','M','A','N','U','S','C','R','I','P','T'},\n    %zu,\n    {",
                 text.size() + 1);
    for (std::size_t i = 0; i < viewer::manuscriptCapacity; ++i) {
        unsigned b = i < text.size() ? static_cast<unsigned char>(text[i]) : 32u;
        // At i == 0 the pointer starts one past the comma, so the list does not open with one.
        std::fprintf(out, "%s%u", i % 24 == 0 ? ",\n     " + (i == 0 ? 1 : 0) : ",", b);
    }
    std::fprintf(out, "}};\n}  // namespace viewer\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
