#!/usr/bin/env python3
"""folio-print on the built-in guide, beside cups-filters' texttopdf.

The stream is the one the reader really sends: Folio runs in a
pseudo-terminal of 80 x 25 with FOLIO_PRINTER set to a file and prints the
whole guide (page length 66, Epson codes). Then, taking turns, folio-print
turns the stream into a PDF, and texttopdf, the filter a print server runs
on a text job, turns the same stream into a PDF twice: bare, as the filter
is when started by hand (the PDF's built-in Courier, no font embedded), and
as the print server starts it (CHARSET=utf-8: a TrueType font found through
fontconfig and embedded). pdftotext (poppler) reads folio-print's PDF back,
and its words must be the words of the stream. Each is started as a
program, as a printer command is, and the time is the median of several
runs. Prints one table with the sizes, the times and the ratios.

Usage: print_compare.py BUILD_DIR [--runs N]
"""

import os
import pty
import re
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import fcntl
import termios

KEYS = [b"p", b"p", b"w", b"\r", b"n", b"y"]  # printer, whole guide, 66 lines, no pause, Epson codes
TEXTTOPDF = "/usr/lib/cups/filter/texttopdf"


def drain(fd, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if ready:
            try:
                if not os.read(fd, 65536):
                    return
            except OSError:
                return


def guide_stream(folio, path):
    """The printer stream of the whole guide, written by the reader."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("FOLIO_")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", FOLIO_PRINTER=path)
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execvpe(folio, [folio], env)
    try:
        drain(fd, 0.5)
        for k in KEYS:
            os.write(fd, k)
            drain(fd, 0.15)
        size, stable = -1, 0
        for _ in range(100):  # until the file has stopped growing
            drain(fd, 0.05)
            now = os.path.getsize(path) if os.path.exists(path) else -1
            stable = stable + 1 if now == size and now > 0 else 0
            size = now
            if stable >= 4:
                break
        os.write(fd, b"\x1b")
        drain(fd, 0.2)
    finally:
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)
    with open(path, "rb") as f:
        return f.read()


def run_ms(argv, out=None, env=None):
    """Milliseconds from the start of the program to its end."""
    with open(out, "wb") if out else open(os.devnull, "wb") as sink:
        started = time.perf_counter()
        subprocess.run(argv, check=True, stdout=sink, stderr=subprocess.DEVNULL, env=env)
        return (time.perf_counter() - started) * 1000


def stream_words(stream):
    """The words the stream prints: its Epson codes and controls left out."""
    text = re.sub(rb"\x1b(?:[C-][\x00-\xff]|[EF45@])", b"", stream)
    text = bytes(b for b in text if b >= 32 or b in (10, 13, 12))
    return text.decode("cp437").split()


def pdf_words(pdf, txt):
    subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, txt], check=True)
    with open(txt, encoding="utf-8") as f:
        return f.read().split()


def pages_of(pdf):
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    return next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:"))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 11
    folio, converter = os.path.join(build, "folio"), os.path.join(build, "folio-print")
    for program in (folio, converter):
        if not os.access(program, os.X_OK):
            print(f"folio-print comparison: {program} is not built yet, nothing to compare")
            return
    peer = os.access(TEXTTOPDF, os.X_OK)
    bare = {k: v for k, v in os.environ.items() if k not in ("CHARSET", "PPD", "CONTENT_TYPE", "CUPS_DATADIR")}
    served = dict(bare, CHARSET="utf-8", CONTENT_TYPE="text/plain")
    with tempfile.TemporaryDirectory(prefix="folio-print-bench-") as work:
        path = lambda name: os.path.join(work, name)
        stream = guide_stream(folio, path("guide.prn"))
        if not stream:
            raise SystemExit("folio-print comparison: the reader printed nothing")
        times = {"folio-print": [], "bare": [], "served": [], "pdftotext": []}
        for _ in range(runs):
            times["folio-print"].append(run_ms([converter, path("guide.prn"), "-o", path("folio.pdf")]))
            if peer:
                job = [TEXTTOPDF, "1", "folio", "guide", "1", "", path("guide.prn")]
                times["bare"].append(run_ms(job, path("bare.pdf"), bare))
                times["served"].append(run_ms(job, path("served.pdf"), served))
            times["pdftotext"].append(run_ms(["pdftotext", "-layout", path("folio.pdf"), path("folio.txt")]))
        same = pdf_words(path("folio.pdf"), path("folio.txt")) == stream_words(stream)
        sizes = {name: (os.path.getsize(path(name + ".pdf")), pages_of(path(name + ".pdf")))
                 for name in (("folio", "bare", "served") if peer else ("folio",))}
    median = {k: statistics.median(v) for k, v in times.items() if v}
    print(f"folio-print on the built-in guide, stream of {len(stream)} bytes (median of {runs} runs each, as programs)")
    print(f"{'':<58}{'PDF':>8}{'pages':>7}{'time':>11}")
    def row(label, key, size=None):
        pdf, pages = size if size else ("", "")
        print(f"{label:<58}{pdf:>8}{pages:>7}{median[key]:>8.1f} ms")
    row("folio-print stream -> PDF (DejaVu Sans Mono, 4 faces)", "folio-print", sizes["folio"])
    if peer:
        row("texttopdf, bare (built-in Courier, no font embedded)", "bare", sizes["bare"])
        row("texttopdf, as a print server runs it (CHARSET=utf-8)", "served", sizes["served"])
    row("pdftotext -layout, folio-print's PDF -> text", "pdftotext")
    if peer:
        print(f"{'ratio folio-print/texttopdf bare':<58}{median['folio-print'] / median['bare']:>26.2f}")
        print(f"{'ratio folio-print/texttopdf as a print server runs it':<58}"
              f"{median['folio-print'] / median['served']:>26.2f}")
    else:
        print(f"texttopdf: {TEXTTOPDF} is missing (the Debian package cups-filters)")
    print("pdftotext reads back the stream's words from folio-print's PDF: " + ("yes" if same else "NO"))
    if not same:
        sys.exit(1)


if __name__ == "__main__":
    main()
