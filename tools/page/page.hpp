// The web page as the binder sees it: one HTML file that carries the
// reader's WebAssembly module deflated (tools/shared/deflate.hpp) and in base64, in
// the element
//   <script id="folio-module" type="application/octet-stream">...</script>
// and the manuscript's title in its <title>. Binding decodes and inflates
// the module, replaces the manuscript block in it like in any reader, and
// writes the page again around it in the same form; no toolchain is
// needed. A page made before the module was deflated carries it as it is,
// and is written back so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

// The file is a page of this program: an HTML document with the module element.
bool isPage(std::string_view file);

// The program in which a file carries its manuscript block: a reader is its
// own program, a page the module it carries.
struct Carried {
    bool ok = false;
    bool page = false;
    bool deflated = false;  // the page carries the module deflated
    std::string program;
    std::size_t begin = 0, end = 0;  // the base64 text in a page
    std::string error;               // without the file name
};

// The most a page's module may inflate to: 64 MiB, as much as a reader may
// hold, and many times the module the build makes.
inline constexpr std::size_t maxModuleBytes = 64 << 20;
Carried carriedProgram(std::string_view file);

// The file again with `program` in place of the one it carried; a page
// gets the title of the manuscript the program now carries.
std::string withProgram(std::string_view file, const Carried& carried, std::string_view program);

// A page's <title> for a manuscript: the title of its header line with
// each byte's glyph (a tab a blank), HTML-escaped; "Folio" without one.
std::string pageTitle(std::string_view manuscriptText);

// Writes in the <title> element of a page.
std::string withTitle(std::string_view page, std::string_view escapedTitle);

std::string base64Encode(std::string_view bytes);
// False when the text is not base64 (blanks and line ends are skipped).
bool base64Decode(std::string_view text, std::string& bytes);

}  // namespace tools
