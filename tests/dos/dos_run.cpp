// The DOS run of a key script: FOLIO.EXE under the key feeder in DOSBox.
#include <chrono>
#include <filesystem>
#include <sstream>

#include "dos_harness.hpp"

namespace dostest {
namespace fs = std::filesystem;

namespace {

// The monochrome adapter runs on DOSBox's hercules machine, and the VGA takes the default case.
const char* dosboxMachine(pc::Adapter a) {
    switch (a) {
        case pc::Adapter::mda: return "hercules";
        case pc::Adapter::cga: return "cga";
        case pc::Adapter::ega: return "ega";
        default: return "svga_s3";
    }
}

std::string dosboxConfig(const Scenario& s, const fs::path& dir) {
    std::string tail = s.commandLine.empty() ? "" : " " + s.commandLine;
    // The switch is written only above 25 rows, the feeder's own default: 50 rows give "FEED.COM
    // /R50 FOLIO.EXE". The closing exit in the autoexec ends DOSBox, which runProgram is waiting
    // for.
    std::string rows = s.rows > 25 ? "/R" + std::to_string(s.rows) + " " : "";
    std::ostringstream c;
    c << "[sdl]\noutput=surface\n"
      << "[dosbox]\nmachine=" << dosboxMachine(s.adapter) << "\nmemsize=4\n"
      << "[cpu]\ncycles=max\n"
      << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n"
      << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
      << "[dos]\nxms=false\nems=false\numb=false\n"
      << "[autoexec]\n@echo off\nmount c \"" << dir.string() << "\"\nc:\n"
      << "FEED.COM " << rows << "FOLIO.EXE" << tail << "\nexit\n";
    return c.str();
}

}  // namespace

Outcome runDos(const Scenario& s, const std::string& dosDir, const std::string& feeder, const std::string& bindTool,
               const std::string& dir) {
    auto start = std::chrono::steady_clock::now();
    Outcome o;
    fs::path d = dir;
    // This makes dir as well. copy_file throws when its target exists, so each run needs a folder
    // without an earlier run's files.
    fs::create_directories(d / "HOME");
    fs::copy_file(feeder, d / "FEED.COM");
    if (s.manuscript.empty()) {
        fs::copy_file(fs::path(dosDir) / "FOLIO.EXE", d / "FOLIO.EXE");
    } else {
        // Bound as an author binds: folio-bind on the DOS reader, the bytes as they stand.
        writeFile((d / "HOME" / "text.bin").string(), s.manuscript);
        if (!runProgram({bindTool, "--raw", "--reader", dosDir + "/FOLIO.EXE", (d / "HOME" / "text.bin").string(),
                         "-o", (d / "FOLIO.EXE").string()},
                        {}, d / "HOME" / "bind.log", o.problem))
            return o;
        // runProgram does not report a failed exit code, so the missing output file is the sign
        // that binding failed.
        if (!fs::exists(d / "FOLIO.EXE")) {
            o.problem = "folio-bind made no reader: " + readFile(d / "HOME" / "bind.log");
            return o;
        }
    }
    writeFile(d / "KEYS.TXT", keyScript(s));
    writeFile(d / "DOSBOX.CONF", dosboxConfig(s, d));
    // SDL's dummy drivers let DOSBox run without a display or a sound device.
    if (!runProgram({FOLIO_DOSBOX, "-conf", (d / "DOSBOX.CONF").string()},
                    {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + (d / "HOME").string()},
                    d / "DOSBOX.LOG", o.problem))
        return o;
    std::string result = readFile(d / "RESULT.TXT");
    // rfind from position 0 tests the start of the text. For "exit 3" and its line end, stoi stops
    // at the CR and gives 3; "not run" or an empty result becomes a problem.
    if (result.rfind("ended", 0) == 0) o.ended = true;
    else if (result.rfind("exit ", 0) == 0) o.exitCode = std::stoi(result.substr(5));
    else o.problem = "the feeder wrote no result (RESULT.TXT: '" + result + "')";
    if (result.find("break vector left") != std::string::npos) o.problem = "the Ctrl+Break vector was not put back";
    // One problem is kept, so a later finding replaces an earlier one.
    if (!readDumps(readFile(d / "DUMPS.BIN"), o.screens)) o.problem = "DUMPS.BIN is cut short";
    o.printer = readFile(d / "PRINTER.BIN");
    o.files = filesIn(d);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return o;
}

}  // namespace dostest
