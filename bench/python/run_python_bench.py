"""The Python package against the host and against SciPy. Prints Markdown
tables on standard output (scripts/bench.sh adds them to bench/RESULTS.md);
progress goes to standard error.

    run_python_bench.py BUILD_DIR [ROUNDS]

1. A compiled problem from Python: halvane.solve with the example component
   against the same run through the host's code (halvane.run, in this
   process: host::run, its table sent to /dev/null and its HDF5 file
   written) and against the halvane-host process (its CPU time, process
   start and library loading included). The results are checked equal to
   the bit first.
2. Python callables: halvane.solve against SciPy's solve_ivp (BDF and
   LSODA) with the same right-hand sides and Jacobians, the same tolerances
   and output times, on Robertson's kinetics, Van der Pol (mu = 1000) and a
   1-D heat problem with a banded Jacobian.

Times are CPU times of one integration (time.process_time), the median of
ROUNDS rounds in which the sides take turns, the order alternating; ratios
are the median of the rounds' ratios."""

import os
import resource
import statistics
import subprocess
import sys
import time

import numpy as np

BUILD = os.path.abspath(sys.argv[1])
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(BUILD, "python"))
import halvane  # noqa: E402
from scipy.integrate import solve_ivp  # noqa: E402
import scipy.sparse  # noqa: E402


def log(text):
    print(text, file=sys.stderr, flush=True)


def cpu(call):
    start = time.process_time()
    result = call()
    return time.process_time() - start, result


class Quiet:
    """Standard output (the host's table and reports) to /dev/null."""

    def __enter__(self):
        sys.stdout.flush()
        self.saved = os.dup(1)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.close(null)

    def __exit__(self, *exc):
        os.dup2(self.saved, 1)
        os.close(self.saved)


def host_process(run_file):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([os.path.join(BUILD, "bin", "halvane-host"), run_file], check=True,
                   stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def turns(sides):
    """{name: call returning seconds}: each side's seconds, round by round."""
    times = {name: [] for name in sides}
    names = list(sides)
    for r in range(ROUNDS):
        for name in (names if r % 2 == 0 else names[::-1]):
            times[name].append(sides[name]())
    return times


def median(times):
    return statistics.median(times)


def ratio(times, a, b):
    """The median of the rounds' ratios a / b."""
    return statistics.median(x / y for x, y in zip(times[a], times[b]))


def compiled_cases():
    return [
        ("kinetics (3 equations, DENSE)", os.path.join(ROOT, "examples/kinetics/kinetics.toml"),
         halvane.Component("libkinetics.so", "StiffKinetics"),
         dict(rtol=1e-4, properties={"UseDefaultJac": False})),
        ("diurnal 100 x 100 (20000 equations, SPGMR)", os.path.join(HERE, "diurnal-100.toml"),
         halvane.Component("libdiurnal.so", "DiurnalKinetics", params={"mx": 100, "my": 100}),
         dict(rtol=1e-5, linear_solver="SPGMR",
              properties={"pretype": "LEFT", "gs_type": "MODIFIED_GS", "itol": "SS"})),
    ]


def compiled_table():
    lines = ["### A compiled problem from Python", "",
             "| case | `halvane.solve` | host's code in-process (`halvane.run`) | ratio | "
             "`halvane-host` process | ratio |", "|---|---|---|---|---|---|"]
    for name, run_file, component, options in compiled_cases():
        log(f"python bench: {name}")
        with Quiet():
            reference = halvane.run(run_file)
        t_eval = reference.t[1:]

        def from_python():
            return cpu(lambda: halvane.solve(component, (0.0, t_eval[-1]), t_eval=t_eval,
                                             **options))

        seconds, result = from_python()
        if not (np.array_equal(result.y, reference.y[:, 1:]) and
                result.stats["NST"] == reference.stats["NST"]):
            raise SystemExit(f"{name}: halvane.solve differs from the host's run")

        def in_process():
            with Quiet():
                return cpu(lambda: halvane.run(run_file))[0]

        times = turns({"solve": lambda: from_python()[0], "run": in_process,
                       "host": lambda: host_process(run_file)})
        s, r, h = (median(times[k]) for k in ("solve", "run", "host"))
        lines.append(f"| {name} | {s * 1e3:.2f} ms | {r * 1e3:.2f} ms | "
                     f"{ratio(times, 'solve', 'run'):.3f} | {h * 1e3:.2f} ms | "
                     f"{ratio(times, 'solve', 'host'):.3f} |")
    return lines


# The problems of the callables, each f written once into `out`: Halvane
# hands it the solver's vector, SciPy a new array (as SciPy's own f returns).
def robertson():
    def f(t, y, out):
        out[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2]
        out[2] = 3.0e7 * y[1] * y[1]
        out[1] = -out[0] - out[2]
        return out

    def jac(t, y, J):
        J[0, 0], J[0, 1], J[0, 2] = -0.04, 1.0e4 * y[2], 1.0e4 * y[1]
        J[2, 0], J[2, 1], J[2, 2] = 0.0, 6.0e7 * y[1], 0.0
        J[1, 0], J[1, 1], J[1, 2] = 0.04, -1.0e4 * y[2] - 6.0e7 * y[1], -1.0e4 * y[1]
        return J

    return dict(name="Robertson (3)", f=f, jac=jac, y0=[1.0, 0.0, 0.0], t_span=(0.0, 4.0e6),
                t_eval=0.4 * 10.0 ** np.arange(8), rtol=1e-6, atol=[1e-8, 1e-14, 1e-6])


def van_der_pol(mu=1000.0):
    def f(t, y, out):
        out[0] = y[1]
        out[1] = mu * (1.0 - y[0] * y[0]) * y[1] - y[0]
        return out

    def jac(t, y, J):
        J[0, 0], J[0, 1] = 0.0, 1.0
        J[1, 0], J[1, 1] = -2.0 * mu * y[0] * y[1] - 1.0, mu * (1.0 - y[0] * y[0])
        return J

    return dict(name="Van der Pol, mu = 1000 (2)", f=f, jac=jac, y0=[2.0, 0.0],
                t_span=(0.0, 3000.0), t_eval=np.linspace(300.0, 3000.0, 10), rtol=1e-6,
                atol=1e-6)


def heat(n=1000):
    scale = (n + 1.0) ** 2

    def f(t, y, out):
        np.multiply(y, -2.0 * scale, out=out)
        out[1:] += scale * y[:-1]
        out[:-1] += scale * y[1:]
        return out

    def band(t, y, J):  # J[1 + i - j, j] = df_i/dy_j
        J[0, 1:] = scale
        J[1, :] = -2.0 * scale
        J[2, :-1] = scale
        return J

    x = np.linspace(0.0, 1.0, n + 2)[1:-1]
    matrix = scipy.sparse.diags([scale, -2.0 * scale, scale], [-1, 0, 1], shape=(n, n),
                                format="csc")
    return dict(name=f"1-D heat, banded Jacobian ({n})", f=f, band_jac=band,
                sparse_jac=matrix, y0=np.sin(np.pi * x), t_span=(0.0, 0.1),
                t_eval=np.linspace(0.01, 0.1, 10), rtol=1e-6, atol=1e-9, n=n)


def callables_sides(case):
    n = len(case["y0"])
    f = case["f"]
    common = dict(t_eval=case["t_eval"], rtol=case["rtol"], atol=case["atol"])

    def scipy_f(t, y):
        return f(t, y, np.empty(n))

    if "band_jac" in case:
        problem = halvane.Problem(f, jac=case["band_jac"], band=(1, 1))
        ours = dict(linear_solver="BAND")
        bdf_jac = case["sparse_jac"]
        # SciPy 1.10's LSODA takes back ODEPACK's 2 ml + mu + 1 rows (its
        # documentation says ml + mu + 1, which fails), the band in the first ones.
        lsoda = dict(jac=lambda t, y: case["band_jac"](t, y, np.zeros((4, n))), lband=1,
                     uband=1)
    else:
        problem = halvane.Problem(f, jac=case["jac"])
        ours = {}

        def bdf_jac(t, y):
            return case["jac"](t, y, np.zeros((n, n)))

        lsoda = dict(jac=bdf_jac)

    return {
        "halvane": lambda: halvane.solve(problem, case["t_span"], case["y0"], **ours, **common),
        "BDF": lambda: solve_ivp(scipy_f, case["t_span"], case["y0"], method="BDF", jac=bdf_jac,
                                 **common),
        "LSODA": lambda: solve_ivp(scipy_f, case["t_span"], case["y0"], method="LSODA",
                                   **lsoda, **common),
    }


def callables_table():
    lines = ["### Python callables against SciPy's solve_ivp", "",
             "| problem | Halvane | NST, NFE | BDF | nfev | BDF / Halvane | LSODA | nfev | "
             "LSODA / Halvane | largest difference from Halvane (BDF, LSODA) |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for case in (robertson(), van_der_pol(), heat()):
        log(f"python bench: {case['name']}")
        sides = callables_sides(case)
        results = {name: call() for name, call in sides.items()}
        if not all(r.success for r in results.values()):
            raise SystemExit(f"{case['name']}: an integration failed")
        times = turns({name: (lambda call=call: cpu(call)[0]) for name, call in sides.items()})
        ours = results["halvane"]
        scale = np.max(np.abs(ours.y))
        diff = [np.max(np.abs(results[m].y - ours.y)) / scale for m in ("BDF", "LSODA")]
        steps = {"halvane": f"{ours.stats['NST']}, {ours.nfev}", "BDF": results["BDF"].nfev,
                 "LSODA": results["LSODA"].nfev}
        h, b, l = (median(times[k]) for k in ("halvane", "BDF", "LSODA"))
        lines.append(
            f"| {case['name']} | {h * 1e3:.1f} ms | {steps['halvane']} | {b * 1e3:.1f} ms | "
            f"{steps['BDF']} | {ratio(times, 'BDF', 'halvane'):.2f} | {l * 1e3:.1f} ms | "
            f"{steps['LSODA']} | {ratio(times, 'LSODA', 'halvane'):.2f} | {diff[0]:.1e}, {diff[1]:.1e} (of max abs y) |")
    lines += ["", "Halvane's steps (NST) and evaluations of f (NFE, its difference quotients "
              "included); SciPy's evaluations of f (nfev), which is what it reports for both "
              "methods."]
    return lines


if __name__ == "__main__":
    print("\n".join(["## The Python package", ""] + compiled_table() + [""] + callables_table()))
