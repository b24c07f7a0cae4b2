#!/usr/bin/env python3
"""The component and SUNDIALS called directly, each on SUNDIALS as Debian
packages it and on SUNDIALS built optimised, all four against the optimised
direct side: what each choice of library gives a user. A library of one
SONAME cannot be loaded twice into one process, so each side runs alone in
a process of its own (`halvane_bench --time CASE SIDE COUNT`), the four
taking turns round by round in an order that rotates.

    compare_builds.py [--plot PNG] PACKAGED_BIN OPTIMISED_BIN ROUNDS CASE...

Prints a Markdown table, and with --plot draws its ratios; the counters of
each side's integration are compared as well (the same steps on every
library: "identical")."""
import statistics
import subprocess
import sys

ARGS = sys.argv[1:]
PLOT = None
if ARGS[:1] == ["--plot"]:
    PLOT, ARGS = ARGS[1], ARGS[2:]
PACKAGED, OPTIMISED = ARGS[0], ARGS[1]
ROUNDS = int(ARGS[2])
CASES = ARGS[3:]
SAMPLE_SECONDS = 0.25
SIDES = [("direct", OPTIMISED), ("component", OPTIMISED),
         ("component", PACKAGED), ("direct", PACKAGED)]


def timed(bin_dir, case, side, count):
    out = subprocess.run([bin_dir + "/halvane_bench", "--time", case, side, str(count)],
                         check=True, capture_output=True, text=True).stdout.split()
    fields = dict(zip(out[0:10:2], out[1:10:2]))
    return float(fields["seconds"]), (fields["nst"], fields["nfe"], fields["nje"]), out[11:]


def labels():
    out = subprocess.run([OPTIMISED + "/halvane_bench", "--list"], check=True,
                         capture_output=True, text=True).stdout
    return dict(line.split("\t", 1) for line in out.splitlines())


def plot(rows, path):
    """Horizontal bars, one group per case: each choice's median ratio, with
    its spread, against the optimised direct side at 1."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    labels = ["component, optimised SUNDIALS", "component, packaged SUNDIALS",
              "direct, packaged SUNDIALS"]
    colours = ["#1b7837", "#762a83", "#999999"]
    fig, ax = plt.subplots(figsize=(9, 0.55 * len(rows) + 1.6))
    height = 0.26
    for i, (label, colour) in enumerate(zip(labels, colours)):
        ys = [r - (i - 1) * height for r in range(len(rows))]
        med = [row[1][i][0] for row in rows]
        err = [[m - row[1][i][1] for m, row in zip(med, rows)],
               [row[1][i][2] - m for m, row in zip(med, rows)]]
        ax.barh(ys, med, height, xerr=err, color=colour, label=label,
                error_kw={"elinewidth": 0.8, "capsize": 2})
    ax.axvline(1.0, color="black", linewidth=0.8)
    ax.set_yticks(range(len(rows)))
    ax.set_yticklabels([row[0] for row in rows], fontsize=8)
    ax.invert_yaxis()
    ax.set_xlabel("CPU time against SUNDIALS built with optimisation, called directly (1 = equal)")
    ax.legend(fontsize=8, loc="lower right")
    ax.grid(axis="x", linewidth=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=110)


def main():
    names = labels()
    drawn = []
    print("| case | component, optimised | component, packaged | direct, packaged "
          "| direct, optimised, one integration | rounds | steps and states |")
    print("|---|---|---|---|---|---|---|")
    for case in CASES:
        print("compare_builds: %s" % case, file=sys.stderr)
        first, _, _ = timed(OPTIMISED, case, "direct", 1)
        count = max(0, int(SAMPLE_SECONDS / max(first, 1e-9))) if first < SAMPLE_SECONDS else 0
        ratios = [[] for _ in SIDES]
        direct_times = []
        counters = {}
        for r in range(ROUNDS):
            order = SIDES[r % len(SIDES):] + SIDES[:r % len(SIDES)]
            seconds = {}
            for side, bin_dir in order:
                s, c, final = timed(bin_dir, case, side, count)
                seconds[(side, bin_dir)] = s
                # The component's layer evaluates f once more at creation.
                counters[(side, bin_dir)] = (c[0], c[2], tuple(final))
            base = seconds[SIDES[0]]
            direct_times.append(base)
            for i, key in enumerate(SIDES):
                ratios[i].append(seconds[key] / base)
        drawn.append((case, [(statistics.median(ratios[i]), min(ratios[i]), max(ratios[i]))
                             for i in (1, 2, 3)]))
        cells = []
        for i in (1, 2, 3):
            cells.append("%.3f (%.3f-%.3f)" % (statistics.median(ratios[i]), min(ratios[i]),
                                               max(ratios[i])))
        same = len(set(counters.values())) == 1
        t = statistics.median(direct_times)
        shown = "%.1f µs" % (t * 1e6) if t < 1e-3 else (
            "%.2f ms" % (t * 1e3) if t < 1 else "%.2f s" % t)
        print("| %s | %s | %s | %s | %s | %d | %s |" % (
            names.get(case, case), cells[0], cells[1], cells[2], shown, ROUNDS,
            "identical" if same else "**differ**"))
    if PLOT:
        plot(drawn, PLOT)


main()
