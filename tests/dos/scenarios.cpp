// The key scripts of the differential tests: each runs on the script host
// and on another side of the seam (FOLIO.EXE in DOSBox, the web page's
// module under node), and the two runs must agree.
#include <cstdio>
#include <string>
#include <vector>

#include "dos_harness.hpp"

namespace dostest {
namespace {

using host::Batch;
using host::Key;
namespace keys = host::keys;

// Each key a batch of its own: the screen is compared after every one.
std::vector<Batch> each(std::initializer_list<Key> ks) {
    std::vector<Batch> out;
    for (const Key& k : ks) out.push_back(Batch{{k}, 0});
    return out;
}

std::vector<Batch> operator+(std::vector<Batch> a, const std::vector<Batch>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A line typed and Enter, paced on the script host, since a line may be
// more keys than the keyboard buffer holds; the feeder and the page queue
// every batch whole and hand its keys on as the reader reads them.
Batch typedLine(std::string_view text) {
    Batch b = host::paced(host::typed(text));
    b.keys.push_back(keys::enter);
    return b;
}

// A manuscript of its own for the bound reader: a file header, a contents
// page with references, emphasis, tabs, a line of the full 80 columns, and
// more lines than a screen holds.
}  // namespace

std::string boundManuscript() {
    std::string t = "fA bound manuscript\r";
    t += "Contents\r";
    t += "  1\x0f" "10 The first part\r";
    t += "  2\x0f" "60 The second part\r";
    t += "  3\x0f" "120 The last part\r";
    for (int n = 5; n <= 130; ++n) {
        char line[96];
        if (n % 10 == 0) std::snprintf(line, sizeof line, "\x06Part at line %d\x05\tand a tab\r", n);
        else if (n == 7) std::snprintf(line, sizeof line, "%s\r", std::string(80, '=').c_str());
        else std::snprintf(line, sizeof line, "Line %03d of the bound text, \x03underlined\x04 and plain\r", n);
        t += line;
    }
    return t;
}

std::vector<Scenario> scenarios() {
    std::vector<Scenario> s;
    auto add = [&](std::string name, std::vector<Batch> batches) -> Scenario& {
        s.push_back(Scenario{std::move(name), pc::Adapter::vga, 25, "", std::move(batches), ""});
        return s.back();
    };
    auto moves = each({keys::pageDown, keys::pageDown, keys::down, keys::space, keys::up, keys::end, keys::pageUp,
                       keys::home, keys::ctrlPageDown, keys::ctrlPageUp});
    auto help = each({keys::f1, keys::space, keys::pageDown, keys::f1, keys::esc});
    auto quit = each({keys::esc});

    add("page_moves", moves + quit);
    add("help_box", help + quit);
    add("find", std::vector<Batch>{{{keys::ch('f')}, 0}, typedLine("MANUSCRIPT")} +
                    each({keys::ch('r'), keys::ch('R')}) +
                    std::vector<Batch>{{{keys::ch('F')}, 0}, typedLine("no such words here")} + each({keys::esc}));
    add("digits_and_alt", each({keys::ch('3'), keys::home, keys::ch('8'), keys::alt(2), keys::alt(9), keys::alt(0),
                                keys::ch('5'), keys::esc}));
    add("scheme_7", each({keys::pageDown, keys::f1, keys::esc, keys::esc})).commandLine = "7";
    add("bad_colour", {}).commandLine = "19";
    add("two_parameters", each({keys::pageDown, keys::esc})).commandLine = "3 4";
    add("file_view", each({keys::pageDown, keys::ch('p'), keys::ch('f'), keys::ch('s'), keys::ch('y')}) +
                         std::vector<Batch>{{{keys::enter}, 0}} + each({keys::esc}));
    add("file_whole", each({keys::ch('P'), keys::ch('F'), keys::ch('W'), keys::ch('n')}) +
                          std::vector<Batch>{typedLine("WHOLE.TXT")} + each({keys::ch('p'), keys::ch('f'), keys::ch('s'),
                                                                            keys::ch('y')}) +
                          std::vector<Batch>{typedLine("WHOLE.TXT")} + each({keys::ch('y'), keys::esc}));
    add("printer_epson_view", each({keys::end, keys::ch('p'), keys::ch('p'), keys::ch('s'), keys::ch('y'), keys::esc}));
    add("printer_whole_20_lines", each({keys::ch('p'), keys::ch('p'), keys::ch('w')}) +
                                      std::vector<Batch>{typedLine("20")} +
                                      each({keys::ch('n'), keys::ch('n'), keys::esc}));
    // Esc in the print loop: the batch goes in after some polls of the loop.
    add("printer_stopped", each({keys::ch('p'), keys::ch('p'), keys::ch('w')}) +
                               std::vector<Batch>{typedLine("20")} + each({keys::ch('n'), keys::ch('y')}) +
                               std::vector<Batch>{{{keys::esc}, 3000}} + each({keys::esc}));
    // The printer paths DOSBox has no printer for: the feeder answers int
    // 17h as the script says and fails LPT1's writes while it is not ready.
    constexpr std::uint8_t ready = pc::printerNotBusy | pc::printerSelected;
    constexpr std::uint8_t offLine = pc::printerIoError;  // busy, not selected
    constexpr std::uint8_t outOfPaper = pc::printerPaperOut | pc::printerSelected | pc::printerIoError;
    constexpr std::uint8_t busy = pc::printerSelected;
    constexpr std::uint8_t timedOut = pc::printerTimeOut;
    auto withPrinter = [](std::uint8_t status, Batch b) {
        b.printerStatus = status;
        return b;
    };
    std::vector<Batch> notReady;
    for (std::uint8_t status : {offLine, outOfPaper, busy, timedOut, ready}) {
        notReady.push_back(withPrinter(status, Batch{{keys::ch('p')}, 0}));
        notReady = notReady + each({keys::ch('p'), keys::ch('s')});
    }
    add("printer_not_ready", notReady + each({keys::ch('n'), keys::esc}));
    add("printer_stops_mid_job", each({keys::ch('p'), keys::ch('p'), keys::ch('w')}) +
                                     std::vector<Batch>{typedLine("20")} + each({keys::ch('n'), keys::ch('y')}) +
                                     std::vector<Batch>{withPrinter(offLine, Batch{{}, 3000})} + each({keys::esc}));
    // The pause after each page: the screens at the questions carry what
    // the printer holds then, the page and its form feed.
    add("printer_pause_20_lines", each({keys::ch('p'), keys::ch('p'), keys::ch('w')}) +
                                      std::vector<Batch>{typedLine("20")} +
                                      each({keys::ch('y'), keys::ch('y'), keys::ch('y'), keys::ch('y'), keys::ch('n'),
                                            keys::esc}));
    add("printer_pause_to_the_last_page", each({keys::ch('p'), keys::ch('p'), keys::ch('w')}) +
                                              std::vector<Batch>{typedLine("199")} +
                                              each({keys::ch('y'), keys::ch('n'), keys::ch('y'), keys::ch('y'),
                                                    keys::esc}));
    add("ctrl_break", each({keys::pageDown, keys::ctrlBreak}));
    add("keys_run_out", each({keys::pageDown, keys::f1}));
    add("mda", moves + help + quit).adapter = pc::Adapter::mda;
    add("cga", moves + help + quit).adapter = pc::Adapter::cga;
    add("cga_scheme_15", each({keys::pageDown, keys::esc})).adapter = pc::Adapter::cga;
    s.back().commandLine = "15";
    add("ega", moves + help + quit).adapter = pc::Adapter::ega;
    Scenario& tall = add("vga_50_rows", moves + help + each({keys::ch('p'), keys::ch('f'), keys::ch('s'),
                                                             keys::ch('n'), keys::enter, keys::esc}));
    tall.rows = 50;
    Scenario& bound = add("bound_reader", each({keys::pageDown, keys::ch('2'), keys::alt(3), keys::alt(0), keys::end,
                                                keys::ch('p'), keys::ch('f'), keys::ch('w'), keys::ch('y'),
                                                keys::enter, keys::esc}));
    bound.manuscript = boundManuscript();
    bound.commandLine = "12";
    return s;
}

}  // namespace dostest
