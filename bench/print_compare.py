#!/usr/bin/env python3
"""folio-print on the built-in guide, beside pdftotext reading the PDF back.

The stream is the one the reader really sends: Folio runs in a
pseudo-terminal of 80 x 25 with FOLIO_PRINTER set to a file and prints the
whole guide (page length 66, Epson codes). Then, taking turns, folio-print
turns the stream into a PDF and pdftotext (poppler) reads that PDF back as
text with its layout; each is started as a program, as a printer command is,
and the time is the median of several runs. Prints one table with the sizes,
both times and the ratio folio-print/pdftotext.

Usage: print_compare.py BUILD_DIR [--runs N]
"""

import os
import pty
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


def run_ms(argv):
    started = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - started) * 1000


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 11
    folio, converter = os.path.join(build, "folio"), os.path.join(build, "folio-print")
    for program in (folio, converter):
        if not os.access(program, os.X_OK):
            print(f"folio-print comparison: {program} is not built yet, nothing to compare")
            return
    with tempfile.TemporaryDirectory(prefix="folio-print-bench-") as work:
        stream_path, pdf_path = os.path.join(work, "guide.prn"), os.path.join(work, "guide.pdf")
        stream = guide_stream(folio, stream_path)
        if not stream:
            raise SystemExit("folio-print comparison: the reader printed nothing")
        ours, peer = [], []
        for _ in range(runs):
            ours.append(run_ms([converter, stream_path, "-o", pdf_path]))
            peer.append(run_ms(["pdftotext", "-layout", pdf_path, os.path.join(work, "guide.txt")]))
        pages = subprocess.run(["pdfinfo", pdf_path], check=True, capture_output=True, text=True).stdout
        pages = next(line.split()[1] for line in pages.splitlines() if line.startswith("Pages:"))
        pdf_size = os.path.getsize(pdf_path)
    a, b = statistics.median(ours), statistics.median(peer)
    print(f"folio-print on the built-in guide (median of {runs} runs each, as programs)")
    print(f"  stream {len(stream)} bytes -> PDF {pdf_size} bytes, {pages} pages")
    print(f"{'':<32}{'time':>10}")
    print(f"{'folio-print stream -> PDF':<32}{a:>7.1f} ms")
    print(f"{'pdftotext -layout PDF -> text':<32}{b:>7.1f} ms")
    print(f"{'ratio folio-print/pdftotext':<32}{a / b:>10.2f}")


if __name__ == "__main__":
    main()
