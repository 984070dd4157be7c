#!/usr/bin/env python3
"""Folio and less side by side in pseudo-terminals, on the same text.

less gets the manuscript that the Folio binary carries, taken out of its
manuscript block and written as Folio shows it: the title as a first line
in the colours of Folio's title bar, then the body lines with their
emphasised passages in Folio's emphasis colour, as SGR codes (less -R shows
them); tabs as 8 blanks, hidden references left out, code page 437 as UTF-8.
Both programs show the same number of text rows: Folio in a terminal of R
rows shows its title, R - 2 text rows and its key bar; less gets R - 1 rows,
R - 2 for text and one for its prompt, and pages by R - 3 lines as Folio
does (-z-2: a window of two rows less than its screen, one for the prompt
and one for the overlap).

The walk: every PgDn to the end of the text (so the last page, clamped to
the end, counts), Home, Down and Up 5 times each, then a search for a word
of the text's second half. Measured at 25, 50 and 100 rows, each figure
beside less in one run:
  - bytes written for the first page and for each kind of key;
  - the time from PgDn to the first byte of the answer (median);
  - the time from exec to the last byte of the first page (median of
    several starts, the programs taking turns);
  - with valgrind: instructions (callgrind) for start + quit, per PgDn, per
    Down and per key of the walk, and heap blocks (dhat) for start + quit,
    per PgDn and per key of the walk.
The same instruction counts are also taken, for the same walk and rows, on
texts of other shapes, each bound into a copy of the reader with
folio-bind (beside FOLIO_BINARY) and given to less as it shows: plain
prose of 20 KB, 250 lines of 79 characters, 6,998 lines of one or two
characters, and a text of 2 KB; one line per text and row count gives
the ratios Folio/less (--texts chooses among them; --instructions-only
prints that table alone).
At 25 rows also: processor time and wake-ups (context switches) while idle
in the main view and, for Folio, in the help box, the find field and the
first print question; and the bytes of the walk for several terminal types.

valgrind cannot follow the heap of a self-contained, stripped program: the
heap blocks of Folio are counted on --heap-binary, the same sources linked
on glibc, where one is given.

With --peer PEER_BINARY it compares Folio with another build of the reader
instead, at 25 rows: the file size, the time from exec to the first page
and the peak resident memory, with the ratio Folio/peer.

Usage: pty_compare.py FOLIO_BINARY [--idle SECONDS] [--starts N] [--rows 25,50,100]
                      [--no-valgrind] [--heap-binary PATH] [--peer PEER_BINARY]
                      [--texts guide,prose,wide,narrow,small] [--instructions-only]
"""

import concurrent.futures
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import termios
import time

COLUMNS = 80
QUIET = 0.2           # seconds without output that end a burst
QUIET_VALGRIND = 0.8  # the same under valgrind, which runs far slower
START_LIMIT = 30.0    # longest wait for the first page
STEPS = 5             # Down and Up are pressed this many times
TERM_TYPES = ("xterm-256color", "xterm", "tmux-256color", "screen", "linux", "vt100")

KEYS = {"pgdn": b"\x1b[6~", "down": b"\x1b[B", "up": b"\x1b[A", "home": b"\x1b[H",
        "f1": b"\x1bOP", "esc": b"\x1b"}
# A terminal sends the cursor keys as ESC O x instead of ESC [ x while the
# program has switched on application cursor keys (ESC [ ? 1 h), as less does.
APP_KEYS = {"down": b"\x1bOB", "up": b"\x1bOA", "home": b"\x1bOH"}

# less is driven by its own one-letter commands, known on every terminal
# type (the terminfo entry of a vt100 names no PgDn key, for instance).
LESS_KEYS = {"pgdn": b" ", "down": b"j", "up": b"k", "home": b"g"}

SIGNATURE = b"FOLIO-MANUSCRIPT"
STYLE_ON, STYLE_OFF = {3, 6, 16}, {4, 5, 17}
# Folio's colours without a scheme number: the bar black on red, emphasis
# light red; the text stays in the terminal's own colours for less.
BAR_SGR, EMPHASIS_SGR, PLAIN_SGR = "\x1b[30;41m", "\x1b[91m", "\x1b[m"


# --- the text ----------------------------------------------------------------

def manuscript(binary):
    with open(binary, "rb") as f:
        image = f.read()
    at = image.find(SIGNATURE)
    if at < 0:
        raise SystemExit(f"{binary}: no manuscript block")
    length = int.from_bytes(image[at + 16:at + 18], "little")
    return image[at + 18:at + 18 + length - 1]


def shown_lines(text):
    """The title (or None) and the body lines as (plain, with SGR) pairs."""
    title, i = None, 0
    if text[:1] in (b"#", b"f", b"p"):
        end = text.find(b"\r")
        end = len(text) if end < 0 else end
        title = text[1:end].replace(b"\t", b" " * 8).decode("cp437")[:COLUMNS]
        i = end + 1
    lines, plain, coloured, on = [], [], [], False
    while i < len(text):
        b = text[i]
        i += 1
        if b == 13:
            lines.append(("".join(plain), "".join(coloured) + (PLAIN_SGR if on else "")))
            plain, coloured = [], [EMPHASIS_SGR] if on else []
        elif b == 9:
            plain.append(" " * 8)
            coloured.append(" " * 8)
        elif b == 15:
            while i < len(text) and 48 <= text[i] <= 57:
                i += 1
        elif b in STYLE_ON:
            on = True
            coloured.append(EMPHASIS_SGR)
        elif b in STYLE_OFF:
            on = False
            coloured.append(PLAIN_SGR)
        else:
            ch = bytes([b]).decode("cp437")
            plain.append(ch)
            coloured.append(ch)
    if plain:
        lines.append(("".join(plain), "".join(coloured)))
    return title, lines


def less_text(title, lines):
    out = []
    if title is not None:
        out.append(BAR_SGR + title.ljust(COLUMNS) + PLAIN_SGR)
    out.extend(c for _, c in lines)
    return ("\n".join(out) + "\n").encode("utf-8")


def search_word(lines):
    """A word of six letters or more first found in the text's second half."""
    seen = set()
    for plain, _ in lines[: len(lines) // 2]:
        seen.update(w.lower() for w in re.findall(r"[A-Za-z]{6,}", plain))
    for plain, _ in lines[len(lines) // 2:]:
        for w in re.findall(r"[A-Za-z]{6,}", plain):
            if w.lower() not in seen:
                return w.lower()
    return "the"


def page_downs(lines, view):
    """PgDn presses from the first page until the last line is in view."""
    if lines <= view:
        return 1
    step = view - 1
    return (lines - view + step - 1) // step


# --- texts of other shapes ------------------------------------------------------

# The words of the generated prose; the text is the same on every run (a
# fixed linear congruential sequence picks them), so that two runs compare.
WORDS = ("the reader shows one page at a time and every key moves the view by a line or a page "
         "while the title row stays at the top and the key bar waits at the bottom for questions "
         "a manuscript lives inside the program so nobody loses the file and everybody who holds "
         "the program holds the text itself with its contents page and its sections printing "
         "sends lines to the printer with headers and breaks and finding marks the first hit "
         "colours follow the scheme chosen at the start and the screen is restored on leaving "
         "quietly patiently carefully though because whenever although meanwhile afterwards "
         "chapter paragraph sentence margin window terminal keyboard monochrome adapter "
         "retrace memory column letters glyphs shadow lantern harbour orchard meadow").split()
TEXT_LIMIT = 19999  # the most text a manuscript holds


class Words:
    """An endless, fixed sequence of the words above."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) % 2 ** 31
        return WORDS[(self.state >> 8) % len(WORDS)]


def sentence(words):
    n = 6 + len(words.next()) % 12
    text = " ".join(words.next() for _ in range(n))
    return text[0].upper() + text[1:] + "."


def prose(size, width=72, seed=1):
    """Paragraphs of sentences wrapped at `width`, blank lines between
    them, cut to the last whole line within `size` bytes."""
    words, lines = Words(seed), []
    used = 0
    while used < size:
        paragraph = " ".join(sentence(words) for _ in range(3 + len(words.next()) % 4))
        line = ""
        for w in paragraph.split():
            if line and len(line) + 1 + len(w) > width:
                lines.append(line)
                line = w
            else:
                line = f"{line} {w}" if line else w
        lines += [line, ""]
        used = sum(len(l) + 1 for l in lines)
    while len(b"\r".join(l.encode() for l in lines)) > size:
        lines.pop()
    return b"\r".join(l.encode() for l in lines)


def wide_lines(count=250, width=79):
    """`count` lines of exactly `width` characters, the last without a line end."""
    words, lines = Words(7), []
    for _ in range(count):
        line = ""
        while len(line) < width:
            line = f"{line} {words.next()}" if line else words.next().capitalize()
        lines.append(line[:width])
    return b"\r".join(l.encode() for l in lines)


def narrow_lines(count=6998):
    """`count` lines of one or two characters: a nearly empty text."""
    words = Words(11)
    return b"\r".join(words.next()[: 1 + i % 2].encode() for i in range(count))


# Each text by its name: what it is, and its bytes (None: the manuscript
# FOLIO_BINARY carries).
TEXTS = {
    "guide": ("the manuscript the reader carries", None),
    "prose": ("plain prose of 20 KB", lambda: prose(TEXT_LIMIT)),
    "wide": ("250 lines of 79 characters", wide_lines),
    "narrow": ("6,998 lines of one or two characters", narrow_lines),
    "small": ("a text of 2 KB", lambda: prose(2048, seed=3)),
}


def bind(folio, text, scratch, name):
    """A copy of the reader that carries `text` (manuscript bytes)."""
    source, reader = os.path.join(scratch, name + ".txt"), os.path.join(scratch, name)
    with open(source, "wb") as f:
        f.write(text)
    binder = os.path.join(os.path.dirname(os.path.abspath(folio)), "folio-bind")
    subprocess.run([binder, "--raw", "--reader", folio, source, "-o", reader], check=True)
    return reader


# --- a program in a pseudo-terminal ----------------------------------------

def clean_env(term):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LESS", "FOLIO_", "TMUX", "STY", "LINES", "COLUMNS"))}
    env.update(TERM=term, LANG="C.UTF-8", LESSHISTFILE="-")
    return env


class Session:
    """One program in a pseudo-terminal of `rows` x 80."""

    def __init__(self, argv, rows, term="xterm-256color", quiet=QUIET):
        self.quiet = quiet
        self.application = False
        r, w = os.pipe()
        pid, fd = pty.fork()
        if pid == 0:
            os.close(r)
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, COLUMNS, 0, 0))
            os.write(w, struct.pack("d", time.monotonic()))
            os.close(w)
            os.execvpe(argv[0], argv, clean_env(term))
        os.close(w)
        self.exec_time = struct.unpack("d", os.read(r, 8))[0]
        os.close(r)
        self.pid, self.fd = pid, fd
        self.exited = False

    def burst(self, limit=START_LIMIT):
        """Reads until the output has been quiet for a while; returns the
        byte count and the times of the first and the last byte."""
        total, first, last = 0, None, None
        start = time.monotonic()
        while True:
            wait = self.quiet if last is not None else max(0.0, limit - (time.monotonic() - start))
            ready, _, _ = select.select([self.fd], [], [], wait)
            if not ready:
                return total, first, last
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return total, first, last
            if not data:
                return total, first, last
            now = time.monotonic()
            first = now if first is None else first
            last = now
            on, off = data.rfind(b"\x1b[?1h"), data.rfind(b"\x1b[?1l")
            if on != off:
                self.application = on > off
            total += len(data)

    def press(self, name):
        """Sends a key; returns its bytes and the time to their first byte."""
        if name in KEYS:
            code = APP_KEYS[name] if self.application and name in APP_KEYS else KEYS[name]
        else:
            code = name
        sent = time.monotonic()
        os.write(self.fd, code)
        total, first, _ = self.burst()
        return total, (first - sent) * 1000 if first else float("nan")

    def quit(self, key, wait=30.0):
        """Sends the quit key and waits for the program to end."""
        os.write(self.fd, key)
        end = time.monotonic() + wait
        while time.monotonic() < end:
            self.burst(0.2)
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.exited = True
                break
        self.close()

    def close(self):
        if not self.exited:
            try:
                os.kill(self.pid, signal.SIGTERM)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
            self.exited = True
        try:
            os.close(self.fd)
        except OSError:
            pass

    def proc(self, name):
        with open(f"/proc/{self.pid}/{name}") as f:
            return f.read()

    def cpu_seconds(self):
        fields = self.proc("stat").rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wakeups(self):
        n = 0
        for line in self.proc("status").splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                n += int(line.split()[1])
        return n

    def peak_rss_kb(self):
        for line in self.proc("status").splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
        return 0


class Program:
    """How to start one of the two programs and drive its walk."""

    def __init__(self, name, argv, extra_rows, lines, quit_key, search, keys=None, heap_argv=None):
        self.name, self.argv, self.extra_rows = name, argv, extra_rows
        self.heap_argv = heap_argv or argv
        self.lines, self.quit_key, self.search = lines, quit_key, search
        self.keys = keys or {}

    def session(self, rows, term="xterm-256color", wrapper=(), quiet=QUIET, argv=None):
        return Session(list(wrapper) + (argv or self.argv), rows - self.extra_rows, term, quiet)

    def walk(self, rows):
        """The keys of the walk as (kind, key) pairs."""
        view = rows - 2
        key = lambda name: self.keys.get(name, name)
        keys = [("pgdn", key("pgdn"))] * page_downs(self.lines, view)
        keys += [("home", key("home"))] + [("down", key("down"))] * STEPS + [("up", key("up"))] * STEPS
        keys += [("search", self.search)]
        return keys


def walk_bytes(program, rows, term="xterm-256color"):
    """Bytes of the first page and of each key of the walk, the PgDn latencies."""
    s = program.session(rows, term)
    figures = {"first": 0, "keys": [], "latency": []}
    try:
        figures["first"] = s.burst()[0]
        for kind, key in program.walk(rows):
            n, latency = s.press(key)
            figures["keys"].append((kind, n))
            if kind == "pgdn":
                figures["latency"].append(latency)
        s.quit(program.quit_key)
    finally:
        s.close()
    return figures


def start_ms(program, rows):
    s = program.session(rows)
    try:
        _, _, last = s.burst()
    finally:
        s.close()
    return (last - s.exec_time) * 1000 if last else float("nan")


def idle_figures(program, rows, idle, states):
    """Processor time and wake-ups while idle in each state."""
    s = program.session(rows)
    out = {}
    try:
        s.burst()
        for state, enter, leave in states:
            for key in enter:
                s.press(key)
            cpu, woke = s.cpu_seconds(), s.wakeups()
            end = time.monotonic() + idle
            while time.monotonic() < end:
                ready, _, _ = select.select([s.fd], [], [], max(0.0, end - time.monotonic()))
                if ready:
                    try:
                        os.read(s.fd, 65536)
                    except OSError:
                        break
            out[state] = ((s.cpu_seconds() - cpu) * 1000, s.wakeups() - woke)
            for key in leave:
                s.press(key)
        out["peak RSS, KB"] = s.peak_rss_kb()
        s.quit(program.quit_key)
    finally:
        s.close()
    return out


# --- valgrind ------------------------------------------------------------------

def valgrind_run(program, rows, keys, tool):
    """Runs start, the keys and quit under a valgrind tool; returns the
    instructions (callgrind) or the heap blocks (dhat)."""
    with tempfile.TemporaryDirectory() as scratch:
        out, log = os.path.join(scratch, "out"), os.path.join(scratch, "log")
        wrapper = ["valgrind", f"--tool={tool}", f"--log-file={log}"]
        wrapper.append(f"--callgrind-out-file={out}" if tool == "callgrind" else f"--dhat-out-file={out}")
        argv = program.heap_argv if tool == "dhat" else program.argv
        s = program.session(rows, wrapper=wrapper, quiet=QUIET_VALGRIND, argv=argv)
        try:
            s.burst()
            for key in keys:
                s.press(key)
            s.quit(program.quit_key, wait=60.0)
        finally:
            s.close()
        if tool == "callgrind":
            with open(out) as f:
                for line in f:
                    if line.startswith(("summary:", "totals:")):
                        return int(line.split()[1])
        else:
            with open(log) as f:
                for line in f:
                    m = re.search(r"Total:\s+([\d,]+) bytes in ([\d,]+) blocks", line)
                    if m:
                        return int(m.group(2).replace(",", ""))
    return float("nan")


def valgrind_figures(program, rows, pool, heap=True):
    """Instructions (and, with heap, heap blocks) for start + quit, per PgDn,
    per Down and per key of the walk."""
    walk = [k for _, k in program.walk(rows)]
    pgdn = [k for kind, k in program.walk(rows) if kind == "pgdn"]
    runs = {
        ("callgrind", "start"): [], ("callgrind", "pgdn"): pgdn,
        ("callgrind", "down"): [program.keys.get("down", "down")] * STEPS, ("callgrind", "walk"): walk,
    }
    if heap:
        runs.update({("dhat", "start"): [], ("dhat", "pgdn"): pgdn, ("dhat", "walk"): walk})
    futures = {k: pool.submit(valgrind_run, program, rows, keys, k[0]) for k, keys in runs.items()}
    got = {k: f.result() for k, f in futures.items()}
    start = got[("callgrind", "start")]
    figures = {
        "instructions, start + quit": start,
        "instructions per PgDn": (got[("callgrind", "pgdn")] - start) / len(pgdn),
        "instructions per Down": (got[("callgrind", "down")] - start) / STEPS,
        "instructions per walk key": (got[("callgrind", "walk")] - start) / len(walk),
    }
    if heap:
        figures.update({
            "heap blocks, start + quit": got[("dhat", "start")],
            "heap blocks per PgDn": (got[("dhat", "pgdn")] - got[("dhat", "start")]) / len(pgdn),
            "heap blocks per walk key": (got[("dhat", "walk")] - got[("dhat", "start")]) / len(walk),
        })
    return figures


# --- the tables ----------------------------------------------------------------

def mean(values):
    return sum(values) / len(values) if values else float("nan")


def median(values):
    values = sorted(v for v in values if v == v)
    return values[len(values) // 2] if values else float("nan")


def byte_rows(w):
    keys = w["keys"]
    by = lambda kind: [n for k, n in keys if k == kind]
    pgdn = by("pgdn")
    return {
        "first page, bytes": w["first"],
        "PgDn, bytes (mean)": mean(pgdn),
        "last PgDn, bytes": pgdn[-1] if pgdn else float("nan"),
        "Home, bytes": mean(by("home")),
        "Down, bytes": mean(by("down")),
        "Up, bytes": mean(by("up")),
        "search, bytes": mean(by("search")),
        "walk, bytes": sum(n for _, n in keys),
    }


def ratio(a, b):
    if b != b or a != a:
        return "n/a"
    if b == 0:
        return "n/a" if a == 0 else "inf"
    return f"{a / b:.2f}"


def show(value):
    if value != value:
        return "n/a"
    if isinstance(value, int) or value == int(value) and abs(value) >= 100:
        return f"{value:,.0f}"
    return f"{value:,.1f}"


def table(title, ours, theirs):
    print(title)
    print(f"{'figure':<34}{'Folio':>14}{'less':>14}{'Folio/less':>12}")
    for key in ours:
        a, b = ours[key], theirs.get(key, float("nan"))
        print(f"{key:<34}{show(a):>14}{show(b):>14}{ratio(a, b):>12}")
    print()


def pair(folio, text, scratch, name, heap=None):
    """Folio carrying `text` (None: its own manuscript) and less on the same
    text as Folio shows it; with the count of body lines and the search."""
    reader = folio if text is None else bind(folio, text, scratch, name)
    title, lines = shown_lines(manuscript(reader))
    word = search_word(lines)
    shown = os.path.join(scratch, name + ".less")
    with open(shown, "wb") as f:
        f.write(less_text(title, lines))
    ours = Program("Folio", [reader], 0, len(lines), b"\x1b", b"F" + word.encode() + b"\r", heap_argv=heap)
    theirs = Program("less", ["less", "-R", "-z-2", shown], 1,
                     len(lines) + (title is not None), b"q", b"/" + word.encode() + b"\r", LESS_KEYS)
    return ours, theirs, lines, word


def shape_table(opts, shapes):
    """One line per text and row count: Folio's instructions over less's."""
    print("Instructions by text, Folio/less (callgrind; the same walk, each text beside less in one run)")
    print(f"{'text':<40}{'rows':>5}{'start + quit':>14}{'per PgDn':>10}{'per Down':>10}{'per walk key':>14}")
    figures = ("instructions, start + quit", "instructions per PgDn", "instructions per Down",
               "instructions per walk key")
    for name in opts["texts"]:
        for rows in opts["rows"]:
            if (name, "Folio", rows) not in shapes:
                continue
            a, b = shapes[(name, "Folio", rows)], shapes[(name, "less", rows)]
            r = [ratio(a[f], b[f]) for f in figures]
            print(f"{TEXTS[name][0]:<40}{rows:>5}{r[0]:>14}{r[1]:>10}{r[2]:>10}{r[3]:>14}")
    print()


def options(args):
    opts = {"idle": 10.0, "starts": 11, "rows": [25, 50, 100], "valgrind": shutil.which("valgrind") is not None,
            "texts": list(TEXTS), "instructions": False}
    usage = "\n".join(__doc__.strip().splitlines()[-3:])
    rest = []
    while args:
        a = args.pop(0)
        if a == "--idle" and args:
            opts["idle"] = float(args.pop(0))
        elif a == "--starts" and args:
            opts["starts"] = int(args.pop(0))
        elif a == "--rows" and args:
            opts["rows"] = [int(r) for r in args.pop(0).split(",")]
        elif a == "--no-valgrind":
            opts["valgrind"] = False
        elif a == "--heap-binary" and args:
            opts["heap"] = args.pop(0)
        elif a == "--peer" and args:
            opts["peer"] = args.pop(0)
        elif a == "--texts" and args:
            opts["texts"] = [t for t in args.pop(0).split(",") if t in TEXTS]
        elif a == "--instructions-only":
            opts["instructions"] = True
        elif a.startswith("--"):
            raise SystemExit(usage)
        else:
            rest.append(a)
    if len(rest) != 1:
        raise SystemExit(usage)
    opts["folio"] = rest[0]
    return opts


def compare_builds(folio, peer, starts):
    """Two builds of the reader on the same manuscript: file size, start
    and memory."""
    builds = [Program(os.path.basename(p), [p], 0, 0, b"\x1b", b"") for p in (folio, peer)]
    figures = {"peak RSS, KB": [], "file, KB": [os.path.getsize(p) / 1024 for p in (folio, peer)]}
    for b in builds:
        s = b.session(25)
        try:
            s.burst()
            figures["peak RSS, KB"].append(s.peak_rss_kb())
            s.quit(b.quit_key)
        finally:
            s.close()
    times = [[], []]
    for _ in range(starts):
        for i, b in enumerate(builds):
            times[i].append(start_ms(b, 25))
    figures[f"exec to first page, ms ({starts})"] = [median(t) for t in times]
    print(f"Folio beside {os.path.basename(peer)}, pseudo-terminal 80 x 25, one run")
    print(f"{'figure':<34}{'Folio':>14}{'peer':>14}{'Folio/peer':>12}")
    for key, (a, b) in figures.items():
        print(f"{key:<34}{a:>14.1f}{b:>14.1f}{ratio(a, b):>12}")
    return 0


def main():
    opts = options(sys.argv[1:])
    folio = opts["folio"]
    if opts.get("peer"):
        return compare_builds(folio, opts["peer"], opts["starts"])
    with tempfile.TemporaryDirectory() as scratch:
        heap = [opts["heap"]] if opts.get("heap") else None
        ours, theirs, lines, word = pair(folio, None, scratch, "guide", heap)
        workers = max(2, (os.cpu_count() or 2) - 1)
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
        runs = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
        # The other texts: instructions only, beside the guide's runs.
        shapes = {}
        if opts["valgrind"]:
            for name in opts["texts"]:
                if name == "guide":
                    continue
                pair_ = pair(folio, TEXTS[name][1](), scratch, name)
                for rows in opts["rows"]:
                    for p in pair_[:2]:
                        shapes[(name, p.name, rows)] = pool.submit(valgrind_figures, p, rows, runs, False)
        if opts["instructions"]:
            if "guide" in opts["texts"] and opts["valgrind"]:
                for rows in opts["rows"]:
                    for p in (ours, theirs):
                        shapes[("guide", p.name, rows)] = pool.submit(valgrind_figures, p, rows, runs, False)
            shape_table(opts, {k: f.result() for k, f in shapes.items()})
            return 0
        # Runs that count bytes or instructions go on beside each other;
        # those that time anything run alone.
        counted = {}
        for rows in opts["rows"]:
            for p in (ours, theirs):
                counted[(p.name, rows, "bytes")] = pool.submit(walk_bytes, p, rows)
                if opts["valgrind"]:
                    counted[(p.name, rows, "valgrind")] = pool.submit(valgrind_figures, p, rows, runs)
        by_term = {(p.name, t): pool.submit(walk_bytes, p, 25, t) for t in TERM_TYPES for p in (ours, theirs)}
        results = {k: f.result() for k, f in counted.items()}
        terms = {k: f.result() for k, f in by_term.items()}
        shapes = {k: f.result() for k, f in shapes.items()}

        timed = {}
        for rows in opts["rows"]:
            for p in (ours, theirs):
                timed[(p.name, rows, "latency")] = median(walk_bytes(p, rows)["latency"])
            times = {p.name: [] for p in (ours, theirs)}
            for _ in range(opts["starts"]):
                for p in (ours, theirs):
                    times[p.name].append(start_ms(p, rows))
            for p in (ours, theirs):
                timed[(p.name, rows, "start")] = median(times[p.name])
        folio_states = [("main view", [], []), ("help box", ["f1"], ["esc"]),
                        ("find field", [b"F"], ["esc"]), ("print question", [b"P"], ["esc"])]
        idle_ours = idle_figures(ours, 25, opts["idle"], folio_states)
        idle_theirs = idle_figures(theirs, 25, opts["idle"], [("main view", [], [])])

    print(f"Folio beside less in pseudo-terminals of 80 columns, the same {len(lines)}-line text, one run")
    print(f"(walk: every PgDn to the end, Home, {STEPS} x Down, {STEPS} x Up, a search for '{word}')")
    if opts.get("heap") and opts["valgrind"]:
        print(f"(Folio's heap blocks counted on {os.path.basename(opts['heap'])}, the same sources on glibc)")
    print()
    for rows in opts["rows"]:
        rows_ours, rows_theirs = {}, {}
        for p, into in ((ours, rows_ours), (theirs, rows_theirs)):
            into.update(byte_rows(results[(p.name, rows, "bytes")]))
            into["PgDn latency to first byte, ms"] = timed[(p.name, rows, "latency")]
            into[f"exec to first page, ms ({opts['starts']})"] = timed[(p.name, rows, "start")]
            if opts["valgrind"]:
                into.update(results[(p.name, rows, "valgrind")])
        table(f"{rows} rows ({rows - 2} text rows)", rows_ours, rows_theirs)

    print(f"Idle {opts['idle']:g} s at 25 rows: processor ms / wake-ups")
    print(f"{'state':<34}{'Folio':>14}{'less':>14}")
    for state, _, _ in folio_states:
        a = idle_ours[state]
        b = idle_theirs.get(state)
        print(f"{state:<34}{f'{a[0]:.1f} / {a[1]}':>14}{(f'{b[0]:.1f} / {b[1]}' if b else '-'):>14}")
    print(f"{'peak RSS, KB':<34}{idle_ours['peak RSS, KB']:>14}{idle_theirs['peak RSS, KB']:>14}")
    print()

    print("Bytes by terminal type at 25 rows: first page / PgDn (mean) / walk")
    print(f"{'TERM':<18}{'Folio':>24}{'less':>24}{'walk ratio':>12}")
    for t in TERM_TYPES:
        a, b = byte_rows(terms[("Folio", t)]), byte_rows(terms[("less", t)])
        fa = f"{a['first page, bytes']} / {a['PgDn, bytes (mean)']:.0f} / {a['walk, bytes']}"
        fb = f"{b['first page, bytes']} / {b['PgDn, bytes (mean)']:.0f} / {b['walk, bytes']}"
        print(f"{t:<18}{fa:>24}{fb:>24}{ratio(a['walk, bytes'], b['walk, bytes']):>12}")
    if opts["valgrind"]:
        for rows in opts["rows"]:
            for p in ("Folio", "less"):
                shapes[("guide", p, rows)] = results[(p, rows, "valgrind")]
        print()
        shape_table(opts, shapes)
    return 0


if __name__ == "__main__":
    sys.exit(main())
