// The manuscript compiler and the binder's block operations.
//
// An author writes a manuscript as UTF-8 source; compileManuscript turns it
// into the exact code page 437 bytes that the reader carries, and checks
// every rule of the manuscript format on the way, so that nothing the reader
// trusts can be wrong in a bound program. checkRawManuscript applies the
// same checks to bytes that are already in the reader's form.
//
// The source format, line by line (LF or CR LF line ends):
//   %print TITLE | %file TITLE | %title TITLE   optional first line: the
//       header line of kind "p", "f" or "#"; one blank after the word, the
//       rest is the title
//   every line        becomes its bytes and a line end (13); the text always
//                     ends with a line end
//   {u} {/u}          underline on and off (3, 4)
//   {b} {/b}          emphasis on and off (6, 5)
//   {i} {/i}          italic on and off (16, 17)
//   {#name}           names the body line it stands on; no byte, no column
//   {->name} {->42}   the marker byte 15 and the decimal number of that line
//   {{                a literal "{"
//   {xHH}             any byte by its two hex digits
//   a tab             the tab byte 9
//   any character     its code page 437 byte
//
// Every operation here is pure: no files, no output, no exits. An error is
// one line "FILE:LINE:COLUMN: what is wrong", LINE and COLUMN 1-based, the
// column counted in characters (a tab is one character); a character of the
// source that a terminal would act on is named as U+XXXX, never copied.
// Every error of a source is told, in the order of their places, up to
// maxListed and then "and N more" (tools/compiler/diagnostics.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler/diagnostics.hpp"

namespace tools {

struct CompileResult {
    bool ok = false;
    std::string text;                   // the manuscript bytes (1..19999) when ok
    std::vector<std::string> errors;    // one line each, no line end; empty when ok
    std::vector<std::string> warnings;  // likewise: what was carried over with a loss
};

struct CompileOptions {
    // Body lines wider than 80 columns are wrapped at their blanks instead
    // of refused (tools/compiler/wrap.hpp).
    bool wrap = false;
    // For a source made by an importer: where each of its lines came from
    // in the author's file, so that every message names the author's place.
    const std::vector<LineOrigin>* origins = nullptr;
};

// Compiles author source into manuscript bytes.
CompileResult compileManuscript(std::string_view source, std::string_view fileName, const CompileOptions& options = {});

// The same for the importers: the errors are added to `errors`, beside
// those the importer found; the bytes are whole only when there are none.
std::string compileInto(std::string_view source, const CompileOptions& options, Diagnostics& errors);

// The result of a compile from its bytes and its lists.
CompileResult finishCompile(std::string text, const Diagnostics& errors, const Diagnostics& warnings,
                            std::string_view fileName);

// Takes the file as the exact manuscript bytes and checks them. Lines are
// counted by the line end byte 13, columns by bytes.
CompileResult checkRawManuscript(std::string_view text, std::string_view fileName);

// Whether a character may stand in a message as it is: not a control
// character (C0, DEL, C1), a line or paragraph separator, or one of the
// invisible format characters (bidi controls, zero-width characters).
bool isPrintable(char32_t c);

// The bytes of one malformed UTF-8 character at `at`: its first and the
// continuation bytes after it, at most four in all, so that one slip is
// one error.
std::size_t malformedLength(std::string_view text, std::size_t at);

// A character named in a message: "é" (U+00E9), or only U+XXXX for one
// that is not printable.
std::string describeCharacter(char32_t c);

// The text as a terminal may safely be shown it: every character that is
// not printable written as U+XXXX, every byte that is not UTF-8 as \xHH.
std::string printableText(std::string_view text);

// Where the manuscript block of a built reader starts (tools/block/block.cpp),
// found by the program's structure, never by its text. In an ELF program it
// is the section viewer::manuscriptSection, which must be exactly one block
// and start with the signature; in a WebAssembly module, the one data
// segment that is a block; in a DOS program (MZ), the last of the data
// inside the load image its header describes, whole (the signature, a
// length in 2..20000 and blanks after the text), in the data segment. A
// file of any other format, or an MZ header DOS could not load, is refused.
// Every binder operation finds the block through this.
struct BlockSearch {
    bool ok = false;
    std::size_t offset = 0;
    std::string error;  // without the file name
};
BlockSearch findManuscriptBlock(std::string_view executable);

// The executable with the block at `offset` replaced by one that carries
// `text` (1..19999 bytes, already checked): signature, length, text, blanks.
std::string bindManuscript(std::string_view executable, std::size_t offset, std::string_view text);

// The text of the block at `offset`; fails when its length field is outside
// 2..20000.
CompileResult extractManuscript(std::string_view executable, std::size_t offset, std::string_view fileName);

}  // namespace tools
