// folio-bind's Markdown in process: a document that comes near the
// format's limit (bench/markdown_compare.py writes it and names it in
// FOLIO_BENCH_MARKDOWN) bound as folio-bind binds it, from Markdown to the
// checked manuscript bytes, beside md4c's pass over the same document with
// callbacks that do nothing: what the parser costs, and what the layout,
// the spelling and the compiler add.
#include <benchmark/benchmark.h>
#include <md4c.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/import/import.hpp"

namespace {

const std::string& document() {
    static const std::string text = [] {
        const char* path = std::getenv("FOLIO_BENCH_MARKDOWN");
        std::ifstream in(path ? path : "");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return text;
}

void BM_markdownBind_nearLimit(benchmark::State& state) {
    const std::string& doc = document();
    if (doc.empty()) return state.SkipWithError("no document: FOLIO_BENCH_MARKDOWN (bench/run.sh writes one)");
    std::size_t bytes = 0;
    for (auto _ : state) {
        tools::CompileResult r = tools::compileSource(doc, "near-limit.md", tools::SourceFormat::markdown);
        if (!r.ok) return state.SkipWithError(r.errors.front().c_str());
        bytes = r.text.size();
        benchmark::DoNotOptimize(r.text.data());
    }
    state.counters["markdown_bytes"] = static_cast<double>(doc.size());
    state.counters["manuscript_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_markdownBind_nearLimit)->Unit(benchmark::kMicrosecond);

int nothing(MD_BLOCKTYPE, void*, void*) { return 0; }
int noSpan(MD_SPANTYPE, void*, void*) { return 0; }
int noText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

// The same flags as the importer's.
void BM_md4cParseAlone_nearLimit(benchmark::State& state) {
    const std::string& doc = document();
    if (doc.empty()) return state.SkipWithError("no document: FOLIO_BENCH_MARKDOWN (bench/run.sh writes one)");
    MD_PARSER parser{0, MD_DIALECT_GITHUB | MD_FLAG_COLLAPSEWHITESPACE, nothing, nothing, noSpan, noSpan, noText, nullptr, nullptr};
    for (auto _ : state) benchmark::DoNotOptimize(md_parse(doc.data(), static_cast<MD_SIZE>(doc.size()), &parser, nullptr));
    state.counters["markdown_bytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_md4cParseAlone_nearLimit)->Unit(benchmark::kMicrosecond);

}  // namespace
