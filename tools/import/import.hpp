// The importers: documents an author already has, made into manuscript
// source and compiled by the one compiler, so that every rule of the
// manuscript format holds on what they make and --extract --source gives
// back a source that compiles to the same bytes.
//
// A source is Folio's own format (tools/compiler/compiler.hpp), Markdown (CommonMark
// with GitHub's tables, strikethrough, task lists and autolinks, read by
// md4c; tools/import/import_markdown.cpp) or plain text (tools/import/import_text.cpp).
// Each importer lays its text out in the reader's 80 columns and spells
// every character in code page 437 (tools/import/transliterate.hpp); what cannot
// be carried over whole is a warning with its place, what cannot be carried
// over at all an error, and all of them come in the one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler/compiler.hpp"
#include "tools/compiler/diagnostics.hpp"
#include "viewer/manuscript.hpp"

namespace tools {

enum class SourceFormat { folio, markdown, text };

// The format of a source by its name: .md and .markdown are Markdown, .txt
// plain text (in any case, and with .gz after them), anything else Folio's
// own format.
SourceFormat formatOfName(std::string_view path);

// The format named by folio-bind's --from: "folio", "markdown" or "text".
std::optional<SourceFormat> formatNamed(std::string_view word);

struct ImportOptions {
    // The kind of the header line an importer writes: "f" (printed or
    // saved) unless the author chooses "p" or "#".
    std::uint8_t kind = viewer::headerFile;
    // For Folio's own format: long lines wrapped instead of refused.
    bool wrap = false;
};

// What an importer makes: manuscript source and where each of its lines
// came from in the author's file, with what it could not carry over.
struct Imported {
    std::string source;
    std::vector<LineOrigin> origins;
    Diagnostics errors;
    Diagnostics warnings;
};

Imported importMarkdown(std::string_view markdown, std::string_view fileName, const ImportOptions& options);
Imported importText(std::string_view text, std::string_view fileName, const ImportOptions& options);

// A source of any of the three formats, compiled; every message names the
// author's file and its place there.
CompileResult compileSource(std::string_view source, std::string_view fileName, SourceFormat format,
                            const ImportOptions& options = {});

// The title of a document that names none: its file's name without the
// folders and without .md, .markdown or .txt (and a .gz after them).
std::string titleFromName(std::string_view path);

}  // namespace tools
