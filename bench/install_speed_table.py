#!/usr/bin/env python3
"""Prints the install-speed tables from bench/install_speed.sh's results:
medians with their min-max spread, and ours as a ratio of each reference
measured in the same run.
  install_speed_table.py RESULTS
Lines of RESULTS: "time PAYLOAD THEME TOOL SECONDS",
"peak PAYLOAD THEME ours BYTES", "elapsed PAYLOAD DURATION ROUNDS",
"label PAYLOAD FILES SIZE FOLDERS".
"""
import collections
import statistics
import sys

TOOLS = [("ours", "ours (dialog)"), ("xcopy", "xcopy"), ("nsis-dialog", "NSIS dialog"),
         ("nsis-silent", "NSIS /S"), ("bare", "bare calls")]
PAYLOADS = ["big", "many", "tiny", "programs"]
# Compressed packages, against the stored one and NSIS's solid LZMA.
LZMA_TOOLS = [("ours", "ours stored"), ("ours-lzma", "ours compressed"), ("nsis-dialog", "NSIS stored"),
              ("nsis-lzma", "NSIS LZMA")]


def label(files, size, folders):
    unit = next((u for u in ((2**20, "MiB"), (2**10, "KiB")) if size >= u[0]), (1, "B"))
    where = " in %d folders" % folders if folders else ""
    return "{:,} x {:g} {}{}".format(files, size / unit[0], unit[1], where)


def cell(values):
    if not values:
        return "-"
    return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def print_stored_table(rows, times, labels):
    print("Install time, seconds: median (min-max); ours from OK to exit, NSIS dialog from Install to exit,")
    print("NSIS /S and xcopy from CreateProcess to exit (Wine's process start included)\n")
    print("| payload | theme | n | " + " | ".join(label for _, label in TOOLS) +
          " | ours/xcopy | ours/NSIS dialog | ours/NSIS /S | ours/bare |")
    print("|---" * (3 + len(TOOLS) + 4) + "|")
    for payload, theme in rows:
        got = {tool: times.get((payload, theme, tool), []) for tool, _ in TOOLS}
        ours = statistics.median(got["ours"]) if got["ours"] else None
        ratios = []
        for tool in ("xcopy", "nsis-dialog", "nsis-silent", "bare"):
            ratios.append("%.2fx" % (ours / statistics.median(got[tool])) if ours and got[tool] else "-")
        print("| %s | %s | %d | %s | %s |" % (labels.get(payload, payload), theme, len(got["ours"]),
                                              " | ".join(cell(got[tool]) for tool, _ in TOOLS), " | ".join(ratios)))


def main():
    times = collections.defaultdict(list)
    peaks = collections.defaultdict(list)
    elapsed = []
    labels = {}
    for line in open(sys.argv[1]):
        kind, *fields = line.split()
        if kind == "time":
            times[tuple(fields[:3])].append(float(fields[3]))
        elif kind == "peak" and fields[3].isdigit():
            peaks[tuple(fields[:2])].append(int(fields[3]))
        elif kind == "label":
            labels[fields[0]] = label(*map(int, fields[1:4]))
        elif kind == "elapsed":
            elapsed.append(fields)

    rows = sorted({(p, t) for p, t, tool in times if tool != "dialog" and p != "programs"},
                  key=lambda row: (PAYLOADS.index(row[0]), row[1]))
    if rows:
        print_stored_table(rows, times, labels)

    lzma_themes = sorted({t for p, t, tool in times if p == "programs"})
    if lzma_themes:
        print("\nCompressed packages: 160 MiB of Wine's DLLs, through the dialogs, seconds: median (min-max)\n")
        print("| theme | n | " + " | ".join(label for _, label in LZMA_TOOLS) +
              " | compressed/stored | compressed/NSIS LZMA |")
        print("|---" * (2 + len(LZMA_TOOLS) + 2) + "|")
        for theme in lzma_themes:
            got = {tool: times.get(("programs", theme, tool), []) for tool, _ in LZMA_TOOLS}
            ratio = lambda a, b: "%.2fx" % (statistics.median(got[a]) / statistics.median(got[b])) \
                if got[a] and got[b] else "-"
            print("| %s | %d | %s | %s | %s |" % (theme, len(got["ours-lzma"]),
                                                 " | ".join(cell(got[tool]) for tool, _ in LZMA_TOOLS),
                                                 ratio("ours-lzma", "ours"), ratio("ours-lzma", "nsis-lzma")))

    themes = sorted({t for p, t, tool in times if tool == "dialog"})
    if themes:
        print("\nStart to visible destination dialog, seconds (warm cache)\n")
        print("| theme | 256 MiB package | empty package | ratio |")
        print("|---|---|---|---|")
        for theme in themes:
            big, empty = times[("big", theme, "dialog")], times[("empty", theme, "dialog")]
            print("| %s | %s | %s | %.2fx |" % (theme, cell(big), cell(empty),
                                               statistics.median(big) / statistics.median(empty)))

    if peaks:
        print("\nPeak working set of ours (largest sample while it ran), MiB\n")
        print("| payload | theme | largest | smallest |")
        print("|---|---|---|---|")
        for (payload, theme), values in sorted(peaks.items()):
            print("| %s | %s | %.1f | %.1f |" % (payload, theme, max(values) / 2**20, min(values) / 2**20))

    for payload, duration, rounds in elapsed:
        print("%s: %s for %s round(s)" % (payload, duration, rounds))


if __name__ == "__main__":
    main()
