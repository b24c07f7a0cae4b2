"""halvane.solve: one integration, in the shape of SciPy's solve_ivp."""

import math
import os

import numpy as np

from . import _halvane
from ._libraries import library_dirs
from .problems import Component, Problem
from .result import Result

# The linear solvers' words, and the problem port each takes, from the
# solver's own table.
_PROBLEM_PORT = dict(_halvane.linear_solvers())
LINEAR_SOLVERS = tuple(_PROBLEM_PORT)

_WHERE = "halvane.solve"

_MESSAGES = {
    0: "The solver successfully reached the end of the integration interval.",
    1: "A termination event occurred.",
}


def _fail(key, text, kind=ValueError):
    raise kind(f"{_WHERE}: {key}: {text}")


def _vector(value, key):
    try:
        array = np.array(value, dtype=float, ndmin=1)
    except (TypeError, ValueError):
        _fail(key, f"expected numbers, got {type(value).__name__}", TypeError)
    if array.ndim != 1 or array.size == 0:
        _fail(key, f"expected a non-empty 1-D array, got shape {array.shape}")
    if not np.all(np.isfinite(array)):
        _fail(key, "expected finite numbers")
    return array


def _events(events):
    if events is None:
        return []
    found = [events] if callable(events) else list(events)
    for i, event in enumerate(found):
        if not callable(event):
            _fail(f"events[{i}]", f"expected a callable g(t, y), got {type(event).__name__}",
                  TypeError)
    return found


def solve(problem, t_span, y0=None, *, t_eval=None, rtol=1e-3, atol=None, method="BDF",
          linear_solver="DENSE", events=None, tstop=None, derivative=0, properties=None):
    """Integrates dy/dt = f(t, y) over t_span = (t0, t_end).

    problem: a Problem (or just f(t, y, ydot)), or a Component. y0: the
    initial state (a Component may give its own). t_eval: the output times
    (t0 may be the first); None: every step the solver takes. rtol, atol:
    the tolerances (atol a scalar or one per equation; by default a
    Component's own, else 1e-6). method: "BDF" or "ADAMS". linear_solver:
    a word of halvane.LINEAR_SOLVERS.
    events: root functions g(t, y), each with SciPy's optional attributes
    terminal and direction. tstop: a time the solver never steps past.
    derivative: k > 0 gives dky, the k-th derivative at every output.
    properties: any further solver property by name, e.g. {"iopt":
    {"MXSTEP": 5000}}.

    Returns a Result: t, y (y[:, k] at t[k]), dky, t_events, y_events,
    stats (the solver's statistics by name), nfev, njev, nlu, status (0, 1
    at a terminal event, -1 failed), message and success. An exception in a
    callable is raised again, with its traceback.
    """
    if callable(problem) and not isinstance(problem, (Problem, Component)):
        problem = Problem(problem)
    if not isinstance(problem, (Problem, Component)):
        _fail("problem", f"expected a Problem, a Component or a callable f(t, y, ydot), got "
              f"{type(problem).__name__}", TypeError)
    compiled = isinstance(problem, Component)

    try:
        t0, t_end = (float(t) for t in t_span)
    except (TypeError, ValueError):
        _fail("t_span", "expected two numbers (t0, t_end)", TypeError)
    if not (math.isfinite(t0) and math.isfinite(t_end)):
        _fail("t_span", "expected finite numbers")
    if t0 == t_end:
        _fail("t_span", "expected t_end to differ from t0")
    forward = t_end > t0

    request = {"t0": t0, "t_end": t_end, "lib_dirs": library_dirs(),
               "working_directory": os.getcwd(),
               # Its port is connected by its word; any other value is refused below.
               "linear_solver": linear_solver if isinstance(linear_solver, str) else ""}
    if y0 is None and not compiled:
        _fail("y0", "missing value (only a Component gives its own)")
    if y0 is not None:
        request["y0"] = _vector(y0, "y0")
    n = None if y0 is None else len(request["y0"])

    if atol is None and not compiled:
        atol = 1e-6
    if atol is not None:
        if np.ndim(atol) == 0:
            request["atol"] = [float(atol)]
            request["atol_scalar"] = True
        else:
            request["atol"] = _vector(atol, "atol")
            if n is not None and len(request["atol"]) != n:
                _fail("atol", f"expected {n} values (one per equation of y0), got "
                      f"{len(request['atol'])}")

    if t_eval is not None:
        times = _vector(t_eval, "t_eval")
        low, high = min(t0, t_end), max(t0, t_end)
        if np.any(times < low) or np.any(times > high):
            _fail("t_eval", "expected times within t_span")
        request["t0_in_output"] = bool(times[0] == t0)
        if request["t0_in_output"] and len(times) == 1:
            _fail("t_eval", "expected a time beyond t0")
        request["t_eval"] = times

    if isinstance(derivative, bool) or not isinstance(derivative, int) or derivative < 0:
        _fail("derivative", f"expected an order of at least 0, got {derivative!r}")
    request["derivative"] = derivative

    settings = [("linear_solver", "LinearSolver", linear_solver), ("method", "lmm", method),
                ("rtol", "reltol", rtol), ("t_span", "t0", t0),
                # The statistics come back by name; the report would only be noise here.
                ("properties.PrintStats", "PrintStats", 0)]
    # Without t_eval the solver returns after every step, and stops at
    # t_end (or tstop, when that comes first) without stepping past it.
    if tstop is not None:
        try:
            tstop = float(tstop)
        except (TypeError, ValueError):
            _fail("tstop", f"expected a number, got {type(tstop).__name__}", TypeError)
    if t_eval is None:
        inside = tstop is not None and (t0 < tstop < t_end if forward else t_end < tstop < t0)
        settings += [("tstop", "itask", "ONE_STEP_TSTOP"),
                     ("tstop", "tstop", tstop if inside else t_end)]
    elif tstop is not None:
        settings += [("tstop", "itask", "NORMAL_TSTOP"), ("tstop", "tstop", tstop)]

    found_events = _events(events)
    if compiled:
        if found_events:
            _fail("events", "a Component stops at its own root functions: give "
                  "Component(..., roots=True)")
        request.update(library=problem.library, class_name=problem.class_name,
                       entries=list(problem.params.items()), component_roots=problem.roots,
                       roots_terminal=problem.terminal)
    else:
        request.update(f=problem.f, jac=problem.jac, band=problem.band, events=found_events,
                       atol_values=(np.full(n, request["atol"][0]) if request.get("atol_scalar")
                                    else request["atol"]),
                       event_terminal=[bool(getattr(e, "terminal", False)) for e in found_events],
                       event_directions=[int(np.sign(getattr(e, "direction", 0)))
                                         for e in found_events])
        settings.append(("properties.UseDefaultJac", "UseDefaultJac", problem.jac is None))
        port = _PROBLEM_PORT.get(linear_solver) if isinstance(linear_solver, str) else None
        if problem.pattern is not None:
            indptr, indices = problem.pattern
            if len(indptr) != n + 1 or np.any(indices < 0) or np.any(indices >= n):
                _fail("jac_sparsity", f"expected a pattern of {n} rows and columns")
            request.update(row_starts=indptr, columns=indices)
        elif port == "SparsePort":
            _fail("linear_solver", f"{linear_solver} needs the Jacobian's pattern: "
                  "Problem(f, jac, jac_sparsity=...)")
        if port == "SparsePort" and problem.jac is None:
            _fail("linear_solver", f"{linear_solver} needs the problem's Jacobian: "
                  "Problem(f, jac, ...)")
        if port == "BandPort" and problem.band is None:
            _fail("linear_solver", f"{linear_solver} needs the half-bandwidths: "
                  "Problem(f, band=(mupper, mlower))")
    if properties is not None and not isinstance(properties, dict):
        _fail("properties", f"expected a dict, got {type(properties).__name__}", TypeError)
    for key, value in (properties or {}).items():
        settings.append((f"properties.{key}", str(key), value))
    request["settings"] = settings

    out = _halvane.solve(request)
    result = Result(t=out["t"], y=out["y"].T, t_events=out["t_events"],
                    y_events=out["y_events"], stats=out["stats"], status=out["status"])
    if "dky" in out:
        result.dky = out["dky"].T
    result.message = out["message"] or _MESSAGES.get(out["status"], "")
    result.success = out["status"] >= 0
    stats = out["stats"]
    result.nfev = stats.get("NFE", 0)
    result.njev = next((v for k, v in stats.items() if k.endswith("_NJE")), 0)
    result.nlu = stats.get("NSETUPS", 0)
    return result
