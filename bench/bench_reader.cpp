// In-process benchmarks of the reader on the script host: indexing, page
// drawing, one-line scrolls, a search that finds nothing, a whole print job
// to a file and a long scripted session. Each measurement runs from the
// reader's main loop (the host's wait hook), so the display set-up and the
// index are those of a real start. Besides the time, each reports the
// heap allocations made inside the reader's code (there must be none) and
// those of the emulated PC and host, and where it helps the video stores
// and BIOS scrolls per operation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "alloc_count.hpp"
#include "host/script/script.hpp"
#include "host/terminal/disk.hpp"
#include "navigate/field.hpp"
#include "navigate/find.hpp"
#include "pc/machine.hpp"
#include "present/render.hpp"
#include "print/print.hpp"
#include "screen/display.hpp"
#include "viewer/state.hpp"
#include "reader/reader.hpp"

namespace {

using host::ScriptConfig;
using host::ScriptHost;
namespace keys = host::keys;

// 19999 bytes in 6998 lines of one or two characters, after a short header.
std::string shortLines() {
    std::string text = "#Short lines\r";
    std::size_t lines = 6998;
    std::size_t extra = 19999 - text.size() - 2 * lines;  // lines that get a second character
    for (std::size_t i = 0; i < lines; ++i) {
        text += static_cast<char>('a' + i % 26);
        if (i < extra) text += static_cast<char>('A' + i % 26);
        text += '\r';
    }
    return text;
}

// 19999 bytes in 250 lines: a header, then lines of up to 79 characters with
// a word of emphasis now and then, the last one filling up to the limit.
std::string longLines() {
    std::string text = "fLong lines\tof text\r";
    const std::string words = "the quick reader turns a page of plain text on a small machine and ";
    for (int line = 1; text.size() < 19999; ++line) {
        std::string row;
        while (row.size() < 79) row += words[(row.size() + static_cast<std::size_t>(line) * 7) % words.size()];
        if (line % 5 == 0) row.replace(10, 6, "\x06" "bold\x05");
        row += '\r';
        if (text.size() + row.size() > 19999) row = std::string(19999 - text.size() - 1, '.') + '\r';
        text += row;
    }
    return text;
}

const std::string& shortText() {
    static const std::string t = shortLines();
    return t;
}
const std::string& longText() {
    static const std::string t = longLines();
    return t;
}

// The files the print job writes, in a folder of their own, gone at exit.
std::string workDir() {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("folio-bench-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path.string();
}

struct Region {
    benchmark::State& state;
    ScriptHost& host;
    pc::Counters before;
};

// Starts the reader on this text and rows, then runs `body` from its main
// loop, counting allocations and video work around it.
void fromMainLoop(benchmark::State& state, const std::string& text, int rows,
                  const std::function<void(ScriptHost&)>& body) {
    ScriptConfig cfg;
    cfg.rows = rows;
    cfg.manuscript = text;
    cfg.keepSnapshots = false;
    // The print job's file goes to the real disk, as in the terminal.
    static host::FolderDisk disk(workDir());
    cfg.disk = &disk;
    bool done = false;
    cfg.onWait = [&](ScriptHost& h) {
        if (done) return;
        done = true;
        pc::Counters before = h.machine().counters;
        bench::startCounting();
        body(h);
        bench::AllocCounts a = bench::stopCounting();
        const pc::Counters& after = h.machine().counters;
        double n = static_cast<double>(state.iterations());
        state.counters["reader_allocs"] = static_cast<double>(a.reader);
        state.counters["pc_allocs/op"] = static_cast<double>(a.other) / n;
        state.counters["stores/op"] =
            static_cast<double>(after.wordStores + after.byteStores - before.wordStores - before.byteStores) / n;
        state.counters["scrolls/op"] = static_cast<double>(after.biosScrolls - before.biosScrolls) / n;
    };
    ScriptHost h(cfg);
    h.run(std::vector<host::Batch>{});
}

void BM_buildIndex(benchmark::State& state, const std::string& text) {
    fromMainLoop(state, text, 25, [&](ScriptHost&) {
        viewer::ViewerState& s = reader::viewerState;
        for (auto _ : state) {
            viewer::pickCount = 0;
            viewer::buildIndex(s);
            benchmark::DoNotOptimize(s.lastLine);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    });
}
BENCHMARK_CAPTURE(BM_buildIndex, short_lines, shortText());
BENCHMARK_CAPTURE(BM_buildIndex, long_lines, longText());

void BM_drawPage(benchmark::State& state) {
    int rows = static_cast<int>(state.range(0));
    fromMainLoop(state, longText(), rows, [&](ScriptHost&) {
        viewer::ViewerState& s = reader::viewerState;
        std::uint16_t top = 1;
        for (auto _ : state) {
            s.lineNo = static_cast<std::uint16_t>(top - 1);
            s.drawPos = s.lineStart[top];
            present::drawPage(s);
            top = static_cast<std::uint16_t>(top % 150 + 1);
        }
    });
}
BENCHMARK(BM_drawPage)->Arg(25)->Arg(50);

// Down to the end of the text, then Up to the start, one line a step.
void BM_scrollLine(benchmark::State& state) {
    fromMainLoop(state, longText(), 25, [&](ScriptHost&) {
        viewer::ViewerState& s = reader::viewerState;
        bool down = true;
        for (auto _ : state) {
            if (down && s.lineNo >= s.lastLine) down = false;
            if (!down && s.lineNo <= screen::display.screenRows - 2) down = true;
            s.ch = down ? 80 : 72;
            if (down) reader::lineDown(s);
            else reader::lineUp(s);
        }
    });
}
BENCHMARK(BM_scrollLine);

// R with a text that is nowhere in the manuscript: one pass over the whole
// body, then the message.
void BM_searchNotFound(benchmark::State& state) {
    fromMainLoop(state, longText(), 25, [&](ScriptHost&) {
        viewer::ViewerState& s = reader::viewerState;
        navigate::find.findText = "zebra crossing";
        for (auto _ : state) {
            navigate::field.fieldAccepted = 1;
            s.lastFindPos = 0;
            navigate::findCommand(s, 'R');
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * longText().size()));
    });
}
BENCHMARK(BM_searchNotFound);

// P, F(ile), W(hole), Y (style codes), Enter on the offered name, Y to
// overwrite: the whole body into a file.
void BM_printToFile(benchmark::State& state) {
    std::string name = workDir() + "/OUTFILE";
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) std::fclose(f);
    fromMainLoop(state, longText(), 25, [&](ScriptHost& h) {
        viewer::ViewerState& s = reader::viewerState;
        for (auto _ : state) {
            for (host::Key k : {keys::ch('F'), keys::ch('W'), keys::ch('Y'), keys::enter, keys::ch('Y')})
                h.machine().pushKey(k.character, k.scan);
            print::printJob(s);
            h.machine().clearKeys();
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * longText().size()));
    });
    std::error_code ec;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(name, ec));
}
BENCHMARK(BM_printToFile);

// 10,000 keys as a person might press them: mostly moves, now and then the
// help box, a search, a repeat and a contents jump. Measures the whole run,
// start and end of the program included.
std::vector<host::Batch> sessionKeys() {
    const host::Key moves[] = {keys::down,  keys::down, keys::pageDown, keys::down, keys::up,
                               keys::space, keys::pageUp, keys::end,    keys::up,   keys::home};
    std::vector<host::Batch> batches;
    for (int i = 0; batches.size() < 10000; ++i) {
        if (i % 97 == 0) {
            batches.push_back({{keys::f1}});
            batches.push_back({{keys::esc}});
        } else if (i % 211 == 0) {
            for (host::Key k : host::typed("Fpage")) batches.push_back({{k}});
            batches.push_back({{keys::enter}});
            batches.push_back({{keys::ch('R')}});
        } else if (i % 53 == 0) {
            batches.push_back({{keys::ch('1')}});
        } else {
            batches.push_back({{moves[i % 10]}});
        }
    }
    batches.resize(10000);
    return batches;
}

void BM_session10000Keys(benchmark::State& state) {
    const std::vector<host::Batch> batches = sessionKeys();
    std::string text = "pSession\r1\x0f" "40 Contents entry\r" + longText().substr(20);
    text.resize(19999);
    bench::AllocCounts total;
    std::uint64_t mainLoopWaits = 0;
    for (auto _ : state) {
        ScriptConfig cfg;
        cfg.manuscript = text;
        cfg.keepSnapshots = false;
        // The main loop shows the position on standard output before each
        // key it waits for; a dialogue waiting for its keys writes nothing.
        std::size_t seen = 0;
        cfg.onWait = [&](ScriptHost& host) {
            if (host.output().size() > seen) ++mainLoopWaits;
            seen = host.output().size();
        };
        ScriptHost h(cfg);
        std::vector<host::Batch> copy = batches;
        bench::startCounting();
        h.run(std::move(copy));
        bench::AllocCounts a = bench::stopCounting();
        total.reader += a.reader;
        total.other += a.other;
        if (!h.ended()) state.SkipWithError("the session ended before its keys did");
    }
    double n = static_cast<double>(state.iterations());
    state.counters["reader_allocs"] = static_cast<double>(total.reader);
    state.counters["pc_allocs/op"] = static_cast<double>(total.other) / n;
    state.counters["keys/s"] = benchmark::Counter(10000.0 * n, benchmark::Counter::kIsRate);
    state.counters["main_loop_keys"] = static_cast<double>(mainLoopWaits) / n;
}
BENCHMARK(BM_session10000Keys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
