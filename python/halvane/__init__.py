"""Halvane from Python: stiff and non-stiff ODEs integrated by the Halvane
component, driven through the same in-process framework as halvane-host.

    halvane.solve(problem, t_span, y0, ...)   # SciPy's solve_ivp, in shape
    halvane.run("kinetics.toml")               # a run file, as the host runs it

A problem is Python callables (halvane.Problem) or a compiled problem
component (halvane.Component), whose right-hand side never enters Python.
"""

from .problems import Component, Problem
from .result import Result
from .runfile import RunError, run
from .solve import LINEAR_SOLVERS, solve

__all__ = ["Component", "LINEAR_SOLVERS", "Problem", "Result", "RunError", "run", "solve"]
