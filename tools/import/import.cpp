/*
 * Picks a source's format from its name or from a given word, and takes a source of any format
 * through to a compiled manuscript. The two tables drive the lookups, and the extension table
 * serves both the format and the title, so an ending added there changes both.
 */
#include "tools/import/import.hpp"

#include <algorithm>

namespace tools {
namespace {

struct NamedFormat {
    std::string_view name;
    SourceFormat format;
};
constexpr NamedFormat formatNames[] = {
    {"folio", SourceFormat::folio}, {"markdown", SourceFormat::markdown}, {"text", SourceFormat::text}};

struct Extension {
    std::string_view ending;
    SourceFormat format;
};
constexpr Extension extensions[] = {
    {".md", SourceFormat::markdown}, {".markdown", SourceFormat::markdown}, {".txt", SourceFormat::text}};

// Only `text` is folded, and only A to Z, so `ending` must be given in lower case. The length
// check keeps the start of the comparison inside `text`.
bool endsWithFolded(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char e, char t) { return e == (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t); });
}

// A name without the .gz of a gzipped file: README.md.gz is Markdown.
std::string_view unzippedName(std::string_view path) {
    return endsWithFolded(path, ".gz") ? path.substr(0, path.size() - 3) : path;
}

}  // namespace

SourceFormat formatOfName(std::string_view name) {
    std::string_view path = unzippedName(name);
    for (const Extension& e : extensions) {
        if (endsWithFolded(path, e.ending)) return e.format;
    }
    return SourceFormat::folio;
}

std::optional<SourceFormat> formatNamed(std::string_view word) {
    for (const NamedFormat& f : formatNames) {
        if (f.name == word) return f.format;
    }
    return std::nullopt;
}

std::string titleFromName(std::string_view path) {
    std::string_view name = unzippedName(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
    for (const Extension& e : extensions) {
        // The name must be longer than the ending, so a file called just ".md" keeps its name as
        // title; "docs/Guide.MD.gz" gives "Guide".
        if (endsWithFolded(name, e.ending) && name.size() > e.ending.size()) return std::string(name.substr(0, name.size() - e.ending.size()));
    }
    return std::string(name);
}

CompileResult compileSource(std::string_view source, std::string_view fileName, SourceFormat format,
                            const ImportOptions& options) {
    if (format == SourceFormat::folio) return compileManuscript(source, fileName, {.wrap = options.wrap});
    Imported made = format == SourceFormat::markdown ? importMarkdown(source, fileName, options)
                                                     : importText(source, fileName, options);
    // The compiler adds its errors to the importer's own list, and the origins let it place them
    // in the author's file; finishCompile then gets both kinds together.
    std::string text = compileInto(made.source, {.origins = &made.origins}, made.errors);
    return finishCompile(std::move(text), made.errors, made.warnings, fileName);
}

}  // namespace tools
