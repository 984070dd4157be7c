// The manuscript decompiler: the way back from the bytes a reader carries to
// source that an author can edit, in the format compileManuscript reads.
//
// The header line becomes %print, %file or %title; style codes their tags;
// every marker {->name}, and the line it names carries {#name}, the name
// made from that line's first words (lower case, letters, digits and "-",
// unique, at most 20 characters); a marker whose number names no body line
// stays {->42}; tabs stay tabs; "{" becomes "{{"; a byte without a character
// of its own (0, or a "%" that would open a header line) becomes {xHH};
// every other byte is its code page 437 character.
//
// Compiling the source gives back the same bytes. A manuscript outside the
// compiler's rules (one bound long ago from raw bytes) is written all the
// same, each part in a form that compiles back to its bytes where one
// exists (a marker with leading zeros as {x0F} and its digits); every place
// where none exists is one line "FILE:LINE:COLUMN: what", at its place in
// the written source.
//
// Pure, like the compiler: no files, no output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct DecompileResult {
    std::string source;               // UTF-8, LF line ends, a line end after the last line
    std::vector<std::string> places;  // one line each, no line end; empty when the round trip holds
    std::size_t namesMade = 0;        // the lines given a {#name}
};

// The source of a manuscript's bytes; `fileName` is the source's own name,
// for the places.
DecompileResult decompileManuscript(std::string_view text, std::string_view fileName);

}  // namespace tools
