// folio-print in process: the built-in guide as the reader prints it whole
// (page length 66, Epson codes), read by the printer model, and the model's
// pages drawn as PDF. The stream is made once, by the reader on the script
// host, exactly as LPT1 would receive it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/script/script.hpp"
#include "tools/print/pdf_pages.hpp"
#include "tools/print/printer_model.hpp"

namespace {

namespace keys = host::keys;

const std::string& guideStream() {
    static const std::string stream = [] {
        host::ScriptConfig cfg;
        cfg.useBuiltInManuscript = true;
        cfg.keepSnapshots = false;
        host::ScriptHost h(cfg);
        h.run({{keys::ch('p')}, {keys::ch('p')}, {keys::ch('w')}, {keys::enter}, {keys::ch('n')}, {keys::ch('y')}});
        return std::string(h.printer().begin(), h.printer().end());
    }();
    return stream;
}

void BM_printerModel_guide(benchmark::State& state) {
    const std::string& stream = guideStream();
    for (auto _ : state) {
        tools::PrintedDocument doc = tools::readPrinterStream(stream);
        benchmark::DoNotOptimize(doc.pages.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_printerModel_guide);

// The font look-up is part of every run of folio-print, so it is measured
// here too.
void BM_folioPrintPdf_guide(benchmark::State& state) {
    const std::string& stream = guideStream();
    std::size_t pdfBytes = 0;
    for (auto _ : state) {
        tools::PdfResult pdf = tools::drawPdf(tools::readPrinterStream(stream), tools::Paper::fanfold);
        if (!pdf.ok) {
            state.SkipWithError(pdf.error.c_str());
            return;
        }
        pdfBytes = pdf.pdf.size();
    }
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
    state.counters["pdf_bytes"] = static_cast<double>(pdfBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_folioPrintPdf_guide)->Unit(benchmark::kMillisecond);

}  // namespace
