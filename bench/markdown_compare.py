#!/usr/bin/env python3
"""folio-bind on a Markdown document near the manuscript format's limit.

`generate` writes the document: sections of the kind a README has
(headings, wrapped paragraphs with styles and links, nested lists, code, a
table), as many as make a manuscript that still fits in 19,999 bytes, found
by asking folio-bind --check. `measure` then starts folio-bind as a program,
taking turns: binding the document into a reader, only checking it, and
only checking the same manuscript written as Folio source (what --extract
--source gives back), so that the cost of reading Markdown stands beside
that of the manuscript source it becomes. Each figure is the median of
several runs, the memory the largest resident size a run reached (GNU
time, the Debian package time).

Usage: markdown_compare.py generate BUILD_DIR PATH
       markdown_compare.py measure BUILD_DIR PATH [--runs N]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

SECTION = """## Section {n}: a part of the guide

This paragraph of section {n} tells of *emphasis*, **strong words** and
`code spans`, with [a link to the site](https://example.org/guide/{n}) and
[a reference to the first part](#section-1-a-part-of-the-guide), long
enough to be wrapped over two or three lines of the reader's screen.

- an item of the list, with a few words in it
- another item, with a list of its own:
  - the first nested item
  - the second, in **emphasis**

```sh
folio-bind notes.md -o notes     # section {n}
```

| option | what it does |
|--------|--------------|
| `-o`   | the output   |

"""


def document(sections):
    return "# A document near the limit\n\n" + "".join(SECTION.format(n=n) for n in range(1, sections + 1))


def fits(bind, text, work):
    path = os.path.join(work, "try.md")
    with open(path, "w") as f:
        f.write(text)
    return subprocess.run([bind, "--check", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def generate(build, path):
    bind = os.path.join(build, "folio-bind")
    with tempfile.TemporaryDirectory(prefix="folio-md-bench-") as work:
        low, high = 1, 2
        while fits(bind, document(high), work):
            low, high = high, high * 2
        while high - low > 1:  # low fits, high does not
            middle = (low + high) // 2
            low, high = (middle, high) if fits(bind, document(middle), work) else (low, middle)
    with open(path, "w") as f:
        f.write(document(low))


def run_ms(argv):
    started = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - started) * 1000


def resident_kib(argv, work):
    """The largest resident size of one run, as GNU time reports it: a
    child of this script would carry the script's own size across its exec."""
    out = os.path.join(work, "time.out")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + argv, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        return int(f.read().split()[-1])


def measure(build, path, runs):
    bind = os.path.join(build, "folio-bind")
    with tempfile.TemporaryDirectory(prefix="folio-md-bench-") as work:
        reader, source = os.path.join(work, "reader"), os.path.join(work, "same.folio")
        subprocess.run([bind, path, "-o", reader], check=True, stderr=subprocess.DEVNULL)
        subprocess.run([bind, "--extract", reader, "--source", "-o", source], check=True)
        manuscript = len(subprocess.run([bind, "--extract", reader, "-o", "-"], check=True, capture_output=True).stdout)
        kinds = [("folio-bind doc.md -o reader", [bind, path, "-o", reader]),
                 ("folio-bind --check doc.md", [bind, "--check", path]),
                 ("folio-bind --check same.folio", [bind, "--check", source])]
        times = {name: [] for name, _ in kinds}
        memory = {name: max(resident_kib(argv, work) for _ in range(3)) for name, argv in kinds}
        for _ in range(runs):
            for name, argv in kinds:
                times[name].append(run_ms(argv))
    print(f"folio-bind on Markdown near the limit (median of {runs} runs each, as programs)")
    print(f"  {os.path.getsize(path)} bytes of Markdown -> a manuscript of {manuscript} bytes (the limit is 19999)")
    print(f"{'':<34}{'time':>10}{'max RSS':>12}")
    for name, _ in kinds:
        print(f"{name:<34}{statistics.median(times[name]):>7.2f} ms{memory[name]:>8} KiB")
    md, folio = statistics.median(times[kinds[1][0]]), statistics.median(times[kinds[2][0]])
    print(f"{'ratio check Markdown/Folio source':<34}{md / folio:>10.2f}")


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("generate", "measure"):
        raise SystemExit(__doc__)
    build, path = sys.argv[2], sys.argv[3]
    if not os.access(os.path.join(build, "folio-bind"), os.X_OK):
        raise SystemExit(f"markdown comparison: {build}/folio-bind is not built")
    if sys.argv[1] == "measure" and not os.access("/usr/bin/time", os.X_OK):
        raise SystemExit("markdown comparison: /usr/bin/time is missing (the Debian package time)")
    if sys.argv[1] == "generate":
        generate(build, path)
    else:
        runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 21
        measure(build, path, runs)


if __name__ == "__main__":
    main()
