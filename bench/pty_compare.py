#!/usr/bin/env python3
"""Folio and less side by side in a pseudo-terminal of 80 x 25.

Both programs run in the same way on the same text: less gets the
manuscript that the Folio binary carries, taken out of its manuscript block
and written as the characters Folio shows (title, then the body lines; line
feeds for line ends, tabs as 8 blanks, style codes and hidden markers left
out, code page 437 as UTF-8). Measured: the bytes each writes for its first
page and for PgDn, Down and Up, the time from start to the first full screen,
the processor time used while idle for 10 seconds, and the peak resident
memory. Prints one table with the ratio Folio/less for every figure.

The time to the first full screen is the median of several starts (the
number in brackets), the two programs taking turns.

With --peer PEER_BINARY it compares Folio with another build of the reader
instead: the file size, the time to the first full screen and the peak
resident memory, with the ratio Folio/peer.

Usage: pty_compare.py FOLIO_BINARY [--idle SECONDS] [--starts N] [--peer PEER_BINARY]
"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import tempfile
import termios
import time

COLUMNS, ROWS = 80, 25
QUIET = 0.25          # seconds without output that end a burst
START_LIMIT = 10.0    # longest wait for the first page
KEYS = {"pgdn": b"\x1b[6~", "down": b"\x1b[B", "up": b"\x1b[A"}
# A terminal sends the cursor keys as ESC O x instead of ESC [ x while the
# program has switched on application cursor keys (ESC [ ? 1 h), as less does.
APP_KEYS = {"down": b"\x1bOB", "up": b"\x1bOA"}
CURSOR_MODE = {"application": False}
REPEAT = 5            # each key is pressed this many times; the mean is shown


SIGNATURE = b"FOLIO-MANUSCRIPT"
STYLE_CODES = {3, 4, 5, 6, 16, 17}


def shown_text(binary):
    """The manuscript in the binary as the lines Folio shows."""
    with open(binary, "rb") as f:
        image = f.read()
    at = image.find(SIGNATURE)
    if at < 0:
        raise SystemExit(f"{binary}: no manuscript block")
    length = int.from_bytes(image[at + 16:at + 18], "little")
    text = image[at + 18:at + 18 + length - 1]
    out, i = bytearray(), 0
    if text[:1] in (b"#", b"f", b"p"):
        i = 1  # the title: the header line without its kind byte
    while i < len(text):
        b = text[i]
        i += 1
        if b == 13:
            out += b"\n"
        elif b == 9:
            out += b" " * 8
        elif b == 15:
            while i < len(text) and 48 <= text[i] <= 57:
                i += 1
        elif b not in STYLE_CODES:
            out.append(b)
    return out.decode("cp437").encode("utf-8")


def spawn(argv, env):
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        os.execvpe(argv[0], argv, env)
    return pid, fd


def burst(fd, limit=START_LIMIT):
    """Reads until the output has been quiet for QUIET seconds; returns the
    byte count and the time of the last byte."""
    total, last = 0, None
    start = time.monotonic()
    while True:
        wait = QUIET if last is not None else max(0.0, limit - (time.monotonic() - start))
        ready, _, _ = select.select([fd], [], [], wait)
        if not ready:
            return total, last
        try:
            data = os.read(fd, 65536)
        except OSError:
            return total, last
        if not data:
            return total, last
        on, off = data.rfind(b"\x1b[?1h"), data.rfind(b"\x1b[?1l")
        if on != off:
            CURSOR_MODE["application"] = on > off
        total += len(data)
        last = time.monotonic()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def clean_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LESS", "FOLIO_"))}
    env.update(TERM="xterm-256color", LINES=str(ROWS), COLUMNS=str(COLUMNS), LANG="C.UTF-8")
    return env


def stop(pid, fd):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    os.close(fd)


def start_ms(argv):
    """The time from start to the last byte of the first page."""
    started = time.monotonic()
    pid, fd = spawn(argv, clean_env())
    try:
        _, last = burst(fd)
    finally:
        stop(pid, fd)
    return (last - started) * 1000 if last else float("nan")


def start_medians(programs, starts):
    """The median start time of each program over several starts, the
    programs taking turns, so that both meet the same state of the machine:
    one start of a few milliseconds is mostly noise."""
    times = [[] for _ in programs]
    for _ in range(starts):
        for i, argv in enumerate(programs):
            times[i].append(start_ms(argv))
    return [sorted(t)[len(t) // 2] for t in times]


def measure(argv, quit_key, idle_seconds, starts):
    CURSOR_MODE["application"] = False
    pid, fd = spawn(argv, clean_env())
    figures = {}
    try:
        first, _ = burst(fd)
        figures["first page, bytes"] = first
        figures[f"first full screen, ms ({starts})"] = float("nan")  # filled in by main
        for name, label in (("pgdn", "PgDn"), ("down", "Down"), ("up", "Up")):
            counts = []
            for _ in range(REPEAT):
                app = CURSOR_MODE["application"] and name in APP_KEYS
                os.write(fd, APP_KEYS[name] if app else KEYS[name])
                counts.append(burst(fd)[0])
            figures[f"{label}, bytes"] = sum(counts) / len(counts)
        before = cpu_seconds(pid)
        end = time.monotonic() + idle_seconds
        while time.monotonic() < end:  # drain anything the program writes on its own
            select.select([fd], [], [], 0.5)
            try:
                os.read(fd, 65536) if select.select([fd], [], [], 0)[0] else None
            except OSError:
                break
        figures[f"CPU idle {idle_seconds:g} s, ms"] = (cpu_seconds(pid) - before) * 1000
        figures["peak RSS, KB"] = peak_rss_kb(pid)
        os.write(fd, quit_key)
        burst(fd, 2.0)
    finally:
        stop(pid, fd)
    return figures


def ratio(a, b):
    if b == 0:
        return "n/a" if a == 0 else "inf"
    return f"{a / b:.2f}"


def compare_builds(folio, peer, starts):
    """Two builds of the reader on the same manuscript: file size, start
    and memory."""
    figures = {}
    for argv in ([folio], [peer]):
        pid, fd = spawn(argv, clean_env())
        try:
            burst(fd)
            figures.setdefault("peak RSS, KB", []).append(peak_rss_kb(pid))
        finally:
            stop(pid, fd)
    figures["file, KB"] = [os.path.getsize(p) / 1024 for p in (folio, peer)]
    figures[f"first full screen, ms ({starts})"] = start_medians([[folio], [peer]], starts)
    print(f"Folio beside {os.path.basename(peer)}, pseudo-terminal {COLUMNS} x {ROWS}, one run")
    print(f"{'figure':<26}{'Folio':>12}{'peer':>12}{'Folio/peer':>12}")
    for key, (a, b) in figures.items():
        print(f"{key:<26}{a:>12.1f}{b:>12.1f}{ratio(a, b):>12}")
    return 0


def main():
    args = sys.argv[1:]
    idle, starts, peer = 10.0, 11, None
    for option in ("--idle", "--starts", "--peer"):
        if option in args:
            i = args.index(option)
            if option == "--idle":
                idle = float(args[i + 1])
            elif option == "--starts":
                starts = int(args[i + 1])
            else:
                peer = args[i + 1]
            del args[i:i + 2]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    folio = args[0]
    if peer:
        return compare_builds(folio, peer, starts)
    with tempfile.NamedTemporaryFile(suffix=".txt") as text:
        text.write(shown_text(folio))
        text.flush()
        ours = measure([folio], b"\x1b", idle, starts)
        theirs = measure(["less", text.name], b"q", idle, starts)
        key = f"first full screen, ms ({starts})"
        ours[key], theirs[key] = start_medians([[folio], ["less", text.name]], starts)
    print(f"Pseudo-terminal {COLUMNS} x {ROWS}, the same text, one run")
    print(f"{'figure':<26}{'Folio':>12}{'less':>12}{'Folio/less':>12}")
    for key in ours:
        a, b = ours[key], theirs[key]
        print(f"{key:<26}{a:>12.1f}{b:>12.1f}{ratio(a, b):>12}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
