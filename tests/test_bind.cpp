// folio-bind under hostile and careless input: folders and special files
// where files belong, an output that is one of the inputs, inputs of any
// size, readers whose block is damaged, runs stopped half way, modes and
// umasks, and messages about characters a terminal would act on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bind_run.hpp"
#include "fake_mz.hpp"
#include "fixtures.hpp"
#include "tools/compiler/compiler.hpp"
#include "tools/shared/tool_files.hpp"
#include "viewer/manuscript.hpp"

extern char** environ;

namespace {

#ifdef FOLIO_BIND

using fixtures::BindRun;
using fixtures::runBind;
using fixtures::ScratchDir;
using fixtures::shellQuote;

const std::string goodSource = "%title Bound\nA line\n";
const std::string firstPage = FOLIO_FIRSTPAGE;

std::string q(const ScratchDir& dir, const std::string& name) { return shellQuote(dir.file(name)); }

// The names in the folder other than the binder's own error capture.
std::vector<std::string> namesIn(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        std::string n = e.path().filename().string();
        if (n != "stderr") names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BindInput, FoldersSpecialFilesAndInputsAsOutputAreRefusedWithOneLine) {
    ScratchDir dir("bind-refuse");
    dir.write("a.folio", goodSource);
    ASSERT_EQ(runBind(dir, "--reader " + shellQuote(firstPage) + " " + q(dir, "a.folio") + " -o " + q(dir, "r")).exitCode, 0);
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_hard_link(dir.file("a.folio"), dir.file("hard"));
    std::filesystem::create_symlink(dir.file("r"), dir.file("soft"));
    std::filesystem::create_symlink("/dev/null", dir.file("to-null"));
    // One of the binder's own descriptors: its standard input, /dev/null.
    std::filesystem::create_symlink("/proc/self/fd/0", dir.file("to-stdin"));
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::string reader = " --reader " + q(dir, "r") + " ";
    const std::string before = dir.read("a.folio"), readerBefore = dir.read("r");
    struct Case {
        std::string arguments, error;  // the error after "folio-bind: "
    } cases[] = {
        {q(dir, "folder") + " -o " + q(dir, "out"), "cannot read " + dir.file("folder") + ": Is a directory"},
        {"--reader " + q(dir, "folder") + " " + q(dir, "a.folio") + " -o " + q(dir, "out"),
         "cannot read " + dir.file("folder") + ": Is a directory"},
        {"--extract " + q(dir, "folder") + " -o " + q(dir, "out"), "cannot read " + dir.file("folder") + ": Is a directory"},
        {"--check " + q(dir, "folder"), "cannot read " + dir.file("folder") + ": Is a directory"},
        {reader + q(dir, "a.folio") + " -o " + q(dir, "a.folio"),
         "will not write " + dir.file("a.folio") + ": it is the input " + dir.file("a.folio")},
        {reader + q(dir, "a.folio") + " -o " + shellQuote(dir.path() + "/./a.folio"),
         "will not write " + dir.path() + "/./a.folio: it is the input " + dir.file("a.folio")},
        {reader + q(dir, "a.folio") + " -o " + q(dir, "hard"),
         "will not write " + dir.file("hard") + ": it is the input " + dir.file("a.folio")},
        {reader + q(dir, "a.folio") + " -o " + q(dir, "r"), "will not write " + dir.file("r") + ": it is the input " + dir.file("r")},
        {reader + q(dir, "a.folio") + " -o " + q(dir, "soft"),
         "will not write " + dir.file("soft") + ": it is the input " + dir.file("r")},
        {"--extract " + q(dir, "r") + " -o " + q(dir, "r"), "will not write " + dir.file("r") + ": it is the input " + dir.file("r")},
        {reader + q(dir, "a.folio") + " -o /dev/null", "will not replace /dev/null: it is not a regular file"},
        {reader + q(dir, "a.folio") + " -o " + q(dir, "fifo"), "will not replace " + dir.file("fifo") + ": it is not a regular file"},
        {reader + q(dir, "a.folio") + " -o " + q(dir, "folder"),
         "will not replace " + dir.file("folder") + ": it is not a regular file"},
        {reader + q(dir, "a.folio") + " -o " + q(dir, "to-null"),
         "will not replace " + dir.file("to-null") + ": it is not a regular file"},
        {reader + q(dir, "a.folio") + " -o " + q(dir, "to-stdin"),
         "will not replace " + dir.file("to-stdin") + ": it is not a regular file"},
        {reader + q(dir, "a.folio") + " -o " + q(dir, "dangling"), "will not replace " + dir.file("dangling") + ": it is a link to nothing"},
        {"--extract " + q(dir, "r") + " -o " + q(dir, "fifo"), "will not replace " + dir.file("fifo") + ": it is not a regular file"},
        {reader + q(dir, "a.folio") + " -o -", "a program cannot go to standard output; name a file"},
    };
    for (const Case& c : cases) {
        BindRun r = runBind(dir, c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments;
        EXPECT_EQ(r.errors, "folio-bind: " + c.error + "\n") << c.arguments;
    }
    EXPECT_EQ(dir.read("a.folio"), before);
    EXPECT_EQ(dir.read("r"), readerBefore);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("soft")));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.folio", "dangling", "fifo", "folder", "hard", "r", "soft",
                                                       "to-null", "to-stdin"}));

    // What may be written: through a link to a regular file that is no
    // input (the link stays), and extracted bytes to standard output.
    dir.write("old", "old bytes");
    std::filesystem::create_symlink(dir.file("old"), dir.file("to-old"));
    BindRun r = runBind(dir, reader + q(dir, "a.folio") + " -o " + q(dir, "to-old"));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("to-old")));
    EXPECT_EQ(dir.read("old"), readerBefore);
    r = runBind(dir, "--extract " + q(dir, "r") + " -o -");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.output, tools::compileManuscript(goodSource, "a").text);
}

// A source of any size, or an endless one, is refused at once when it is
// larger than any source can be, and so is a reader larger than any reader.
TEST(BindInput, InputsBeyondTheirBoundAreRefusedWithoutBeingReadWhole) {
    ScratchDir dir("bind-size");
    dir.write("big.folio", "%title Big\n");
    std::filesystem::resize_file(dir.file("big.folio"), 10u << 20);
    dir.write("a.folio", goodSource);
    const std::string sourceLimit = ": larger than 1048576 bytes, more than any source can be\n";
    const std::string readerLimit = ": larger than 67108864 bytes, more than any reader can be\n";
    const std::string gzipFault =
        ": gzip data that is damaged, cut short, or larger than 1048576 bytes inflated, more than any source can be\n";
    ASSERT_EQ(::mkfifo(dir.file("endless").c_str(), 0600), 0);
    struct Case {
        std::string arguments, error, before = "";
    } cases[] = {
        {q(dir, "big.folio") + " -o " + q(dir, "out"), "folio-bind: " + dir.file("big.folio") + sourceLimit},
        {"--check /dev/zero", "folio-bind: /dev/zero" + sourceLimit},
        {"--check " + q(dir, "endless"), "folio-bind: " + dir.file("endless") + sourceLimit, "yes >" + q(dir, "endless") + " &"},
        {"--reader /dev/zero " + q(dir, "a.folio") + " -o " + q(dir, "out"), "folio-bind: /dev/zero" + readerLimit},
        {"--extract /dev/zero -o " + q(dir, "out"), "folio-bind: /dev/zero" + readerLimit},
        // Small gzipped, and past the bound inflated; or no gzip stream at all.
        {q(dir, "zeros.md.gz") + " -o " + q(dir, "out"), "folio-bind: " + dir.file("zeros.md.gz") + gzipFault,
         "head -c 10485760 /dev/zero | gzip >" + q(dir, "zeros.md.gz")},
        {"--check " + q(dir, "cut.md.gz"), "folio-bind: " + dir.file("cut.md.gz") + gzipFault,
         "printf '# Notes' | gzip | head -c 20 >" + q(dir, "cut.md.gz")},
    };
    for (const Case& c : cases) {
        BindRun r = runBind(dir, c.arguments, c.before);
        EXPECT_EQ(r.exitCode, 1) << c.arguments;
        EXPECT_EQ(r.errors, c.error) << c.arguments;
    }
    EXPECT_FALSE(dir.exists("out"));
}

// The bound leaves room for sources far larger than a manuscript needs:
// one of exactly the bound, each of its 6990 lines named with a long name,
// is a good source; one byte more is refused.
TEST(BindInput, ASourceOfExactlyTheBoundIsAGoodSource) {
    ScratchDir dir("bind-bound");
    constexpr int lines = 6990;
    auto sourceOf = [](std::size_t size) {
        std::string source = "%title Names\n";
        for (int n = 0; n < lines; ++n) {
            std::string name = "n" + std::to_string(n) + "-";
            std::size_t left = size - source.size() - (lines - 1 - n) * 150;
            std::size_t own = n + 1 < lines ? 150 : left;
            source += "{#" + name + std::string(own - name.size() - 5, 'x') + "}x\n";
        }
        return source;
    };
    const std::string at = sourceOf(tools::maxSourceBytes), over = sourceOf(tools::maxSourceBytes + 1);
    ASSERT_EQ(at.size(), tools::maxSourceBytes);
    ASSERT_EQ(over.size(), tools::maxSourceBytes + 1);
    dir.write("at.folio", at);
    dir.write("over.folio", over);
    BindRun r = runBind(dir, "--check " + q(dir, "at.folio"));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    r = runBind(dir, "--check " + q(dir, "over.folio"));
    EXPECT_EQ(r.errors, "folio-bind: " + dir.file("over.folio") + ": larger than 1048576 bytes, more than any source can be\n");
}

// A reader whose own signature is damaged, carrying a manuscript that
// quotes the signature: the quote is no block, so nothing is bound onto
// it and nothing is read from it.
TEST(BindInput, AReaderWithADamagedBlockIsRefused) {
    ScratchDir dir("bind-damaged");
    dir.write("quoting.folio", "%title Quoting\nThe block starts with FOLIO-MANUSCRIPT and its length.\n");
    dir.write("a.folio", goodSource);
    ASSERT_EQ(runBind(dir, "--reader " + shellQuote(firstPage) + " " + q(dir, "quoting.folio") + " -o " + q(dir, "r")).exitCode, 0);
    std::string reader = dir.read("r");
    tools::BlockSearch block = tools::findManuscriptBlock(reader);
    ASSERT_TRUE(block.ok) << block.error;
    reader[block.offset + 3] = 'l';
    dir.write("damaged", reader);
    const std::string error = "the manuscript block is damaged: it does not start with FOLIO-MANUSCRIPT\n";
    BindRun r = runBind(dir, "--reader " + q(dir, "damaged") + " " + q(dir, "a.folio") + " -o " + q(dir, "out"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, dir.file("damaged") + ": " + error);
    r = runBind(dir, "--extract " + q(dir, "damaged") + " -o " + q(dir, "out"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, dir.file("damaged") + ": " + error);
    EXPECT_FALSE(dir.exists("out"));
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Modes come from the umask, never from the reader copied; a file that is
// replaced keeps a stricter mode of its own.
TEST(BindInput, OutputModesComeFromTheUmaskAndNeverCarrySpecialBits) {
    ScratchDir dir("bind-modes");
    dir.write("a.folio", goodSource);
    struct Case {
        const char* what;
        mode_t readerMode;
        const char* umask;
        mode_t existing;  // 0: no file yet
        bool extract;
        mode_t expected;
    } cases[] = {
        {"setuid reader", 04755, "022", 0, false, 0755},
        {"setgid reader", 02755, "022", 0, false, 0755},
        {"sticky reader writable by all", 01777, "022", 0, false, 0755},
        {"reader 0666", 0666, "022", 0, false, 0755},
        {"umask 077", 0755, "077", 0, false, 0700},
        {"umask 0: still not writable by others", 0755, "000", 0, false, 0775},
        {"umask 027", 0755, "027", 0, false, 0750},
        {"a private program replaced stays private", 0755, "022", 0700, false, 0700},
        {"a setuid program replaced loses the bit", 0755, "022", 04755, false, 0755},
        {"an open program replaced is no more open than the umask", 0755, "022", 0777, false, 0755},
        {"a program without run bits gets its owner's", 0755, "022", 0644, false, 0744},
        {"extracted bytes", 04777, "022", 0, true, 0644},
        {"extracted, umask 077", 0755, "077", 0, true, 0600},
        {"extracted over a private file", 0755, "022", 0600, true, 0600},
        {"extracted over an open one", 0755, "000", 0666, true, 0664},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string reader = "reader" + std::to_string(n), out = "out" + std::to_string(n++);
        ASSERT_EQ(runBind(dir, "--reader " + shellQuote(firstPage) + " " + q(dir, "a.folio") + " -o " + q(dir, reader)).exitCode, 0);
        ASSERT_EQ(::chmod(dir.file(reader).c_str(), c.readerMode), 0);
        if (c.existing) {
            dir.write(out, "old");
            ASSERT_EQ(::chmod(dir.file(out).c_str(), c.existing), 0);
        }
        std::string arguments = c.extract ? "--extract " + q(dir, reader) + " -o " + q(dir, out)
                                          : "--reader " + q(dir, reader) + " " + q(dir, "a.folio") + " -o " + q(dir, out);
        BindRun r = runBind(dir, arguments, std::string("umask ") + c.umask);
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.errors;
        EXPECT_EQ(modeOf(dir.file(out)), c.expected) << c.what << std::oct << ": " << modeOf(dir.file(out));
    }
}

// A reader that takes a while to write: a DOS program with a large
// overlay after its load image.
std::string largeReader() {
    std::string block = "FOLIO-MANUSCRIPT" + std::string("\x02\x00", 2) + "x" + std::string(viewer::manuscriptCapacity - 1, ' ');
    return fixtures::fakeMz(block, fixtures::mzData, std::string(48u << 20, 'z'));
}

pid_t spawnBind(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {FOLIO_BIND};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Every signal at its default, as a user's shell would start it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return pid;
}

bool hasTemporary(const ScratchDir& dir) {
    std::vector<std::string> names = namesIn(dir);
    return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("out.", 0) == 0; });
}

// Stops the run the moment its temporary file shows, then sends `sig`.
// False when the run ended before the file was seen.
bool signalWhileWriting(const ScratchDir& dir, int sig, int& status) {
    pid_t pid = spawnBind(dir, {"--reader", dir.file("large"), dir.file("a.folio"), "-o", dir.file("out")});
    if (pid < 0) return false;
    bool seen = false;
    while (!seen) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        seen = hasTemporary(dir);
    }
    ::kill(pid, SIGSTOP);
    ::kill(pid, sig);
    ::kill(pid, SIGCONT);
    ::waitpid(pid, &status, 0);
    return true;
}

TEST(BindInput, NothingIsLeftBehindByARunStoppedWhileWriting) {
    ScratchDir dir("bind-stopped");
    dir.write("a.folio", goodSource);
    dir.write("large", largeReader());
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM}) {
        int status = 0, tries = 0;
        while (!signalWhileWriting(dir, sig, status) && ++tries < 50) std::filesystem::remove(dir.file("out"));
        ASSERT_LT(tries, 50) << "signal " << sig << ": the temporary file was never seen";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ": status " << status;
        EXPECT_FALSE(hasTemporary(dir)) << "signal " << sig;
        EXPECT_FALSE(dir.exists("out")) << "signal " << sig;
    }
    // Past the file size limit the write fails, and is reported as one.
    BindRun r = runBind(dir, "--reader " + shellQuote(firstPage) + " " + q(dir, "a.folio") + " -o " + q(dir, "out"), "ulimit -f 64");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, "folio-bind: cannot write " + dir.file("out") + ": File too large\n");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.folio", "large"}));
}

// Raw bytes never go to a terminal: the manuscript's bytes (whose ESC
// sequences it would act on) and folio-print's PDF are refused there with
// one line, and the terminal is sent nothing; the source may go there.
TEST(BindInput, RawBytesAreNeverWrittenToATerminal) {
    ScratchDir dir("bind-terminal");
    dir.write("esc.bin", "pTitle\r\x1b]0;retitled\x07\x1b[?1049h\x1b" "c\r");
    ASSERT_EQ(runBind(dir, "--raw --reader " + shellQuote(firstPage) + " " + q(dir, "esc.bin") + " -o " + q(dir, "r")).exitCode, 0);
    dir.write("job.prn", "text\r\n");
    struct Case {
        std::vector<std::string> argv;
        std::string error;  // empty: written, and the terminal shows it
    } cases[] = {
        {{FOLIO_BIND, "--extract", dir.file("r"), "-o", "-"},
         "folio-bind: will not write a manuscript's bytes to a terminal: add -o FILE, send them to a pipe, or add "
         "--source for its source text\n"},
        {{FOLIO_BIND, "--extract", dir.file("r"), "--source", "-o", "-"}, ""},
#ifdef FOLIO_PRINT
        {{FOLIO_PRINT, dir.file("job.prn")}, "folio-print: will not write PDF to a terminal: add -o FILE, or send it to a pipe\n"},
        {{FOLIO_PRINT, dir.file("job.prn"), "-o", "-"},
         "folio-print: will not write PDF to a terminal: add -o FILE, or send it to a pipe\n"},
#endif
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.argv) line += a + " ";
        SCOPED_TRACE(line);
        fixtures::TerminalRun r = fixtures::runOnTerminal(dir, c.argv);
        EXPECT_EQ(r.errors, c.error);
        EXPECT_EQ(r.exitCode, c.error.empty() ? 0 : 1);
        if (c.error.empty()) {
            EXPECT_NE(r.shown.find("%print Title"), std::string::npos) << r.shown;
            EXPECT_EQ(r.shown.find('\x1b'), std::string::npos) << "the source holds no ESC";
        } else {
            EXPECT_EQ(r.shown, "") << "nothing reached the terminal";
        }
    }
}

// The binder's own lines, file names included, show every character a
// terminal would act on as U+XXXX.
TEST(BindInput, ErrorLinesShowControlCharactersAsCodes) {
    ScratchDir dir("bind-shown");
    const std::string name = "m\x1b]0;title\x07\u009b.folio";
    dir.write(name, "ok {\u0085}\n");
    BindRun r = runBind(dir, "--check " + q(dir, name));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, dir.path() + "/mU+001B]0;titleU+0007U+009B.folio:1:4: unknown tag {U+0085}\n");
    r = runBind(dir, "--check " + q(dir, "missing\x1b[2J"));
    EXPECT_EQ(r.errors, "folio-bind: cannot read " + dir.path() + "/missingU+001B[2J: No such file or directory\n");
}

#endif  // FOLIO_BIND

}  // namespace
