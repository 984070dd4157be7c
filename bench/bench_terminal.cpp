// The terminal host's screen writer in process: the reader runs on the
// script host through a walk of the built-in guide (every PgDn to the end,
// Home, Down and Up, a search, the help box), and after each key the PC's
// record of changes is handed to a screen writer with the codes of an
// xterm, as the terminal host hands it. Measured per key, once the screen
// is up: the time of showing the frame, the heap allocations made while
// showing it (there must be none) and the bytes it sends.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_count.hpp"
#include "host/script/script.hpp"
#include "host/terminal/terminal_codes.hpp"
#include "host/terminal/terminal_present.hpp"
#include "host/terminal/terminal_screen.hpp"
#include "pc/machine.hpp"

namespace {

using host::ScriptConfig;
using host::ScriptHost;
namespace keys = host::keys;

std::vector<host::Batch> walk() {
    std::vector<host::Batch> batches;
    for (int i = 0; i < 20; ++i) batches.push_back({{keys::pageDown}});
    batches.push_back({{keys::home}});
    for (int i = 0; i < 5; ++i) batches.push_back({{keys::down}});
    for (int i = 0; i < 5; ++i) batches.push_back({{keys::up}});
    std::vector<host::Key> find = host::typed("Fcolour");
    find.push_back(keys::enter);
    batches.push_back({find});
    batches.push_back({{keys::f1}});
    batches.push_back({{keys::esc}});
    return batches;
}

void BM_terminalFrames(benchmark::State& state) {
    int rows = static_cast<int>(state.range(0));
    host::TermCodes codes;
    if (host::loadTermCodes("xterm-256color", codes) != host::TermLoad::ok) {
        state.SkipWithError("no terminal description of xterm-256color");
        return;
    }
    char32_t glyphs[256];
    for (int b = 0; b < 256; ++b) glyphs[b] = host::glyphOf(static_cast<std::uint8_t>(b));
    const std::vector<host::Batch> keys = walk();
    bench::AllocCounts allocs;
    std::uint64_t frames = 0, bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        host::TermScreen screen(codes, true);
        bool up = false;
        ScriptConfig cfg;
        cfg.rows = rows;
        cfg.useBuiltInManuscript = true;
        cfg.keepSnapshots = false;
        cfg.onWait = [&](ScriptHost& h) {
            pc::Machine& m = h.machine();
            state.ResumeTiming();
            if (!up) {
                screen.resize(m.rows(), pc::screenColumns, m.rows(), pc::screenColumns);
                host::setVideoLooks(screen, glyphs, m.adapter(), m.blinkEnabled(), codes.colours);
                screen.enter();
                screen.clear(host::lookOf(0x07, m.adapter(), m.blinkEnabled(), codes.colours));
                host::presentChanges(m, screen, true);
                up = true;
            } else {
                bench::startCounting();
                host::presentChanges(m, screen, false);
                bench::AllocCounts a = bench::stopCounting();
                allocs.reader += a.reader;
                allocs.other += a.other;
                ++frames;
                bytes += screen.output().size();
            }
            screen.output().clear();
            state.PauseTiming();
        };
        ScriptHost h(cfg);
        std::vector<host::Batch> copy = keys;
        h.run(std::move(copy));
        state.ResumeTiming();
    }
    double n = static_cast<double>(frames);
    state.counters["host_allocs/key"] = static_cast<double>(allocs.reader + allocs.other) / n;
    state.counters["bytes/key"] = static_cast<double>(bytes) / n;
    state.counters["frames"] = n / static_cast<double>(state.iterations());
}
BENCHMARK(BM_terminalFrames)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
