"""Halvane against other solvers on the same problems, same tolerances and
output times: SciPy's vode, LSODA and BDF, and Boost.Odeint's rosenbrock4.
Prints Markdown tables on standard output (scripts/bench.sh adds them to
bench/RESULTS.md); progress goes to standard error.

    run_peers.py BIN_DIR [ROUNDS]

The two sides of each comparison take turns, round by round, in processes of
their own (SciPy in this one), and the order alternates from round to round;
times are CPU times of one integration. Halvane is the component as the
benchmarks drive it (halvane_bench --time)."""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scipy_problems as sp  # noqa: E402

BIN = sys.argv[1]
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
SAMPLE_SECONDS = 0.5


def log(text):
    print(text, file=sys.stderr, flush=True)


def parse(line):
    words = line.split()
    out = {}
    i = 0
    while i < len(words):
        if words[i] == "final":
            out["final"] = [float(w) for w in words[i + 1:]]
            break
        out[words[i]] = float(words[i + 1])
        i += 2
    return out


def halvane(case, count, factor=1.0):
    args = [os.path.join(BIN, "halvane_bench"), "--time", case, "component", str(count)]
    if factor != 1.0:
        args.append(repr(factor))
    return parse(subprocess.run(args, check=True, capture_output=True, text=True).stdout)


def odeint_hydrogen(factor, count):
    args = [os.path.join(BIN, "odeint_hydrogen"), repr(factor), str(count)]
    return parse(subprocess.run(args, check=True, capture_output=True, text=True).stdout)


def odeint(factor, count):
    args = [os.path.join(BIN, "odeint_kinetics"), repr(factor), str(count)]
    return parse(subprocess.run(args, check=True, capture_output=True, text=True).stdout)


def scipy_time(run):
    """CPU seconds of one integration, repeated to fill the sample; its result."""
    result = run()
    n, t0 = 0, time.process_time()
    while True:
        run()
        n += 1
        if time.process_time() - t0 >= SAMPLE_SECONDS:
            return (time.process_time() - t0) / n, result


def count_for(seconds_per_integration):
    return max(1, int(SAMPLE_SECONDS / max(seconds_per_integration, 1e-9)))


def ratio_cells(ratios):
    return "%.3f | %.3f | %.3f" % (statistics.median(ratios), min(ratios), max(ratios))


def kinetics_error(y, ref):
    """The worst species' error in units of its tolerance at the base
    tolerances (rtol 1e-4 of the reference plus its atol)."""
    return max(abs(a - b) / (sp.KINETICS_RTOL * abs(b) + t)
               for a, b, t in zip(y, ref, sp.KINETICS_ATOL))


def advection_diffusion():
    log("peers: advection-diffusion 200x200, vode")
    rows = []
    samples = {"advdiff-200x200": [], "advdiff-200x200-lapack": []}
    vode_times = []
    for r in range(ROUNDS):
        order = list(samples) if r % 2 == 0 else list(samples)[::-1]
        order = ["vode"] + order if r % 2 == 0 else order + ["vode"]
        for side in order:
            if side == "vode":
                t0 = time.process_time()
                y = sp.advdiff_vode(200, 200)
                vode_times.append(time.process_time() - t0)
                vode_sum = float(y.sum())
            else:
                log("peers: advection-diffusion 200x200, %s, round %d" % (side, r + 1))
                samples[side].append(halvane(side, 0))
    for case, label in (("advdiff-200x200", "built-in kernels"),
                        ("advdiff-200x200-lapack", "LAPACK")):
        ratios = [s["seconds"] / v for s, v in zip(samples[case], vode_times)]
        ok = abs(samples[case][0]["checksum"] - vode_sum) <= 1e-5 * 40000
        rows.append("| Halvane, %s / vode BDF banded | %.2f s | %.2f s | %d | %s | %s | %s |" % (
            label, statistics.median(s["seconds"] for s in samples[case]),
            statistics.median(vode_times), ROUNDS, ratio_cells(ratios),
            "yes" if ok else "**no**",
            "met" if statistics.median(ratios) <= 0.67 else "**missed**"))
    return rows


def kinetics():
    methods = [("vode BDF", lambda: sp.kinetics_vode()),
               ("solve_ivp LSODA", lambda: sp.kinetics_solve_ivp("LSODA")),
               ("solve_ivp BDF", lambda: sp.kinetics_solve_ivp("BDF"))]
    first = halvane("kinetics-own-jac", 10)
    count = count_for(first["seconds"])
    rows, finals = [], {}
    for name, run in methods:
        log("peers: stiff kinetics, %s" % name)
        ratios, peer, comp = [], [], []
        for r in range(ROUNDS):
            if r % 2 == 0:
                p, y = scipy_time(run)
                c = halvane("kinetics-own-jac", count)
            else:
                c = halvane("kinetics-own-jac", count)
                p, y = scipy_time(run)
            peer.append(p)
            comp.append(c["seconds"])
            ratios.append(c["seconds"] / p)
            finals[name] = list(y)
        rows.append("| Halvane / %s | %.1f µs | %.1f µs | %d | %s | %s |" % (
            name, 1e6 * statistics.median(comp), 1e6 * statistics.median(peer), ROUNDS,
            ratio_cells(ratios), "met" if max(ratios) < 1.0 else "**missed**"))
    return rows, finals


def work_precision(finals):
    log("peers: stiff kinetics, work-precision")
    # A tight reference from the other method: rosenbrock4 at rtol 1e-12.
    ref = odeint(1e-8, 0)["final"]
    rows = []
    for factor in (1.0, 1e-2, 1e-4):
        h, o = [], []
        for r in range(ROUNDS):
            first_h = halvane("kinetics-own-jac", 1, factor)
            first_o = odeint(factor, 1)
            h.append(halvane("kinetics-own-jac", count_for(first_h["seconds"]), factor))
            o.append(odeint(factor, count_for(first_o["seconds"])))
        rows.append((1e-4 * factor, "Halvane (BDF, CVODE's error control), atol (1e-8, 1e-14, 1e-6) × %g"
                     % factor, statistics.median(x["seconds"] for x in h),
                     kinetics_error(h[0]["final"], ref), int(h[0]["nst"])))
        rows.append((1e-4 * factor, "Boost.Odeint rosenbrock4 (dense output), atol 1e-8 × %g" % factor,
                     statistics.median(x["seconds"] for x in o),
                     kinetics_error(o[0]["final"], ref), int(o[0]["steps"])))
    for name, y in finals.items():
        rows.append((1e-4, "SciPy %s, base tolerances" % name, None, kinetics_error(y, ref), None))
    out = []
    for rtol, label, seconds, err, steps in rows:
        out.append("| %s | %g | %s | %.3g | %s |" % (
            label, rtol, "%.1f µs" % (1e6 * seconds) if seconds is not None else "(above)",
            err, steps if steps is not None else "—"))
    return out


# Work-precision on the hydrogen ignition cell. The error of a run is taken
# at t = 0.25 ms, just past the ignition (about 0.22 ms), where the state is
# most sensitive to it: the larger of T's relative error and the largest
# error of a mass fraction (fractions of one), against rosenbrock4 at rtol
# 1e-12, atol 1e-18. Each solver runs at rtol 1e-6 x FACTOR (absolute
# tolerances likewise) for the factors below; the time at a given error is
# read off its curve, log-linearly between the two runs around it.
HYDROGEN_FACTORS = (100.0, 10.0, 1.0, 0.1, 0.01, 1e-3, 1e-4, 1e-5)
HYDROGEN_LEVELS = (1e-3, 1e-4, 1e-5, 1e-6, 1e-7)
HYDROGEN_PLOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                             "work-precision-hydrogen.png")


def hydrogen_error(y, ref):
    return max(max(abs(a - b) for a, b in zip(y[:-1], ref[:-1])),
               abs(y[-1] - ref[-1]) / abs(ref[-1]))


def time_at(curve, level):
    """Seconds at the given error on a curve of (error, seconds), or None
    outside the errors it reached."""
    import math
    points = sorted(curve)
    for (e0, s0), (e1, s1) in zip(points, points[1:]):
        if e0 <= level <= e1 and e1 > e0:
            w = (math.log(level) - math.log(e0)) / (math.log(e1) - math.log(e0))
            return math.exp(math.log(s0) + w * (math.log(s1) - math.log(s0)))
    return None


def hydrogen_work_precision():
    library = os.path.join(BIN, "..", "lib", "libhydrogen_c.so")
    cell = sp.Hydrogen(library)
    ref = odeint_hydrogen(1e-6, 0)["final"]
    check = halvane("hydrogen", 0, 1e-5)["final"]
    agreement = hydrogen_error(check, ref)
    curves = {"Halvane (BDF)": [], "Boost.Odeint rosenbrock4": [],
              "SciPy LSODA": [], "SciPy BDF": []}
    steps = {name: [] for name in curves}
    for factor in HYDROGEN_FACTORS:
        log("peers: hydrogen work-precision, tolerance factor %g" % factor)
        h, o, lsoda, bdf = [], [], [], []
        for r in range(ROUNDS):
            sides = ["halvane", "odeint", "LSODA", "BDF"]
            if r % 2 == 1:
                sides.reverse()
            for side in sides:
                if side == "halvane":
                    first = halvane("hydrogen", 1, factor)
                    h.append(halvane("hydrogen", count_for(first["seconds"]), factor))
                elif side == "odeint":
                    first = odeint_hydrogen(factor, 1)
                    o.append(odeint_hydrogen(factor, count_for(first["seconds"])))
                else:
                    seconds, result = scipy_time(lambda: cell.solve_ivp(side, factor))
                    (lsoda if side == "LSODA" else bdf).append((seconds, result))
        for name, runs in (("Halvane (BDF)", h), ("Boost.Odeint rosenbrock4", o)):
            curves[name].append((hydrogen_error(runs[0]["final"], ref),
                                 statistics.median(x["seconds"] for x in runs)))
            steps[name].append(int(runs[0]["nst"] if "nst" in runs[0] else runs[0]["steps"]))
        for name, runs in (("SciPy LSODA", lsoda), ("SciPy BDF", bdf)):
            curves[name].append((hydrogen_error(list(runs[0][1][0]), ref),
                                 statistics.median(x[0] for x in runs)))
            steps[name].append(runs[0][1][1])
    return curves, steps, agreement


def hydrogen_plot(curves):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(7, 4.5), dpi=100)
    for (name, curve), marker in zip(curves.items(), "osd^"):
        ax.loglog([e for e, _ in curve], [1e3 * s for _, s in curve], marker=marker, label=name)
    for level in HYDROGEN_LEVELS:
        ax.axvline(level, color="0.85", lw=0.8, zorder=0)
    ax.set_xlabel("error at t = 0.25 ms (T relative, mass fractions absolute)")
    ax.set_ylabel("CPU time per integration (ms)")
    ax.set_title("Hydrogen-air ignition, 10 equations: work against precision")
    ax.invert_xaxis()
    ax.grid(True, which="major", color="0.9")
    ax.legend()
    fig.tight_layout()
    fig.savefig(HYDROGEN_PLOT)


def hydrogen_section():
    curves, steps, agreement = hydrogen_work_precision()
    hydrogen_plot(curves)
    names = list(curves)
    print("\nWork-precision on the hydrogen-air ignition cell (examples/hydrogen/: 10 "
          "equations, stoichiometric, 1 atm, 1000 K, outputs every 10 µs to 0.25 ms; "
          "each solver with the problem's Jacobian, SciPy's through ctypes on the same "
          "compiled model). Error at t = 0.25 ms, just past the ignition: the larger of "
          "T's relative error and the largest error of a mass fraction, against "
          "rosenbrock4 at rtol 1e-12 (which Halvane at rtol 1e-11 meets to %.1g). Each "
          "solver ran at rtol 1e-6 × (100, 10, ..., 1e-5), absolute tolerances likewise; "
          "median CPU time of %d rounds in alternating order.\n" % (agreement, ROUNDS))
    print("![work-precision, hydrogen ignition](work-precision-hydrogen.png)\n")
    print("| tolerance factor | " + " | ".join("%s: error, time, steps" % n for n in names) + " |")
    print("|---|" + "---|" * len(names))
    for k, factor in enumerate(HYDROGEN_FACTORS):
        cells = ["%.2g, %.3g ms, %d" % (curves[n][k][0], 1e3 * curves[n][k][1], steps[n][k])
                 for n in names]
        print("| %g | %s |" % (factor, " | ".join(cells)))
    print("\nTime at equal error (read off each curve) and Halvane's ratio to each peer; "
          "the target is a ratio of at most 1 at errors of 1e-4 and tighter:\n")
    print("| error | " + " | ".join(names) + " | " +
          " | ".join("Halvane / %s" % n for n in names[1:]) + " | target |")
    print("|---|" + "---|" * (2 * len(names) - 1) + "---|")
    for level in HYDROGEN_LEVELS:
        times = [time_at(curves[n], level) for n in names]
        ratios = [times[0] / t if times[0] and t else None for t in times[1:]]
        if level > 1e-4:
            met = "—"
        elif any(r is None for r in ratios):
            met = "not all reached"
        else:
            met = "met" if all(r <= 1.0 for r in ratios) else "**missed**"
        print("| %g | %s | %s | %s |" % (
            level, " | ".join("%.3g ms" % (1e3 * t) if t else "—" for t in times),
            " | ".join("%.2f" % r if r is not None else "—" for r in ratios), met))


def main():
    print("### Other solvers on the same problems\n")
    print("Same models, tolerances and output times; CPU time of one integration, "
          "%d rounds in which the two sides take turns (order alternating), "
          "median of the per-round ratios with their minimum and maximum. SciPy "
          "and OpenBLAS run on one thread (`OPENBLAS_NUM_THREADS=1`).\n" % ROUNDS)
    print("Advection-diffusion, 200x200 (N 40,000, half-bandwidths 200), rtol 0, "
          "atol 1e-5, outputs 0.1 ... 1; SciPy `ode('vode')` BDF with the banded "
          "Jacobian, vectorised NumPy right-hand side and Jacobian:\n")
    print("| pair | Halvane | peer | rounds | median ratio | min | max | same solution (sum within 1e-5 N) | target ≤ 0.67 |")
    print("|---|---|---|---|---|---|---|---|---|")
    for row in advection_diffusion():
        print(row)
    rows, finals = kinetics()
    print("\nStiff kinetics, DENSE with the problem's Jacobian, rtol 1e-4, atol "
          "(1e-8, 1e-14, 1e-6), outputs 0.4 ... 4e10; SciPy with the same Jacobian:\n")
    print("| pair | Halvane | peer | rounds | median ratio | min | max | faster in every round |")
    print("|---|---|---|---|---|---|---|---|")
    for row in rows:
        print(row)
    print("\nWork-precision on the stiff kinetics: time of one integration against "
          "the error at t = 4e10, the worst species' distance from a reference "
          "(rosenbrock4 at rtol 1e-12, atol 1e-16) in units of its base tolerance "
          "(1e-4 relative plus its absolute tolerance). Rosenbrock4 controls a "
          "scalar absolute tolerance; steps are its accepted steps.\n")
    print("| solver | rtol | time | error | steps |")
    print("|---|---|---|---|---|")
    for row in work_precision(finals):
        print(row)
    hydrogen_section()


main()
