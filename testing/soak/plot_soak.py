#!/usr/bin/env python3
"""Draws the curves of a soak run's CSV (written by SoakRecord) into a PNG.

usage: plot_soak.py <samples.csv> <curves.png>

Four panels over the sessions: resident memory (and its peak), the process counts (open files,
threads, child processes), the live objects and widgets, and what the sessions leave behind (the
store's rows per table and the files per folder). Exit status 3 when matplotlib is missing.
"""
import csv
import sys


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed (scripts/install-deps.sh installs python3-matplotlib)",
              file=sys.stderr)
        return 3

    with open(sys.argv[1], newline="") as source:
        rows = list(csv.DictReader(source))
    if not rows:
        print("the CSV holds no samples", file=sys.stderr)
        return 1
    sessions = [int(row["sessions"]) for row in rows]

    def series(name):
        return [float(row[name]) if row[name] != "" else float("nan") for row in rows]

    columns = list(rows[0].keys())
    figure, axes = plt.subplots(4, 1, figsize=(10, 14), sharex=True)
    panels = [
        # Samples written before the own memory, the file pages and the heap were kept apart lack
        # them.
        (axes[0], "Resident memory (MB)",
         [c for c in ("rss_mb", "peak_rss_mb", "rss_anon_mb", "rss_file_mb", "heap_mb")
          if c in columns]),
        (axes[1], "Process counts", ["open_files", "threads", "children", "zombie_children"]),
        (axes[2], "Live objects", ["live_objects", "widgets"]),
        (axes[3], "Left behind by the sessions",
         [c for c in columns if c.startswith("rows:") or c.startswith("files:")]),
    ]
    for axis, title, names in panels:
        for name in names:
            axis.plot(sessions, series(name), marker="o", markersize=3, label=name)
        axis.set_title(title)
        axis.grid(True, alpha=0.3)
        if names:
            axis.legend(loc="upper left", fontsize="small", ncol=2)
    # Room above the curves for the legends.
    for axis in axes:
        low, high = axis.get_ylim()
        axis.set_ylim(min(low, 0), high + (high - min(low, 0)) * 0.25)
    axes[-1].set_xlabel("Guest sessions")
    figure.suptitle("Soak: %d sessions, %.0f s" % (sessions[-1], float(rows[-1]["elapsed_s"])))
    figure.tight_layout(rect=(0, 0, 1, 0.97))
    figure.savefig(sys.argv[2], dpi=80)
    return 0


if __name__ == "__main__":
    sys.exit(main())
