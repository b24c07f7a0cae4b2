"""halvane.run: a run file, run by the host's own code."""

import os
import tempfile

import numpy as np

from . import _halvane
from ._libraries import library_dirs
from .result import Result


class RunError(RuntimeError):
    """A run that failed: the host's one line, without its program name."""


def _under_mpirun():
    return any(v in os.environ for v in ("OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"))


def _read_cells(path):
    with open(path) as f:
        lines = f.read().splitlines()
    rows = [[float(x) for x in line.split(",")] for line in lines[1:]]
    table = np.array(rows, dtype=float).reshape(len(rows), -1)
    return Result(cells=table[:, 0].astype(np.int64), y=table[:, 1:].T)


def run(run_file, lib_dirs=()):
    """Runs a run file as halvane-host does (it prints what the host prints)
    and returns what the host writes: t, y (y[:, k] at t[k]), max_norm, dky
    (with [output] derivative), stats by name and run_file, the file's text;
    for an ensemble, cells and y (y[:, c]: cell c's final state). A library
    with a bare name is looked up in lib_dirs first. Raises RunError with the
    host's line when the run fails.

    Under mpirun (with mpi4py, imported here when missing) every rank runs
    it; rank 0 returns the result, the other ranks None.
    """
    path = os.fspath(run_file)
    if _under_mpirun():
        from mpi4py import MPI  # noqa: F401  (starts MPI, and ends it at exit)
    dirs = [os.fspath(d) for d in lib_dirs] + library_dirs()
    ensemble = _halvane.is_ensemble(path)
    with tempfile.TemporaryDirectory(prefix="halvane-run-") as scratch:
        h5 = "" if ensemble else os.path.join(scratch, "run.h5")
        csv = os.path.join(scratch, "cells.csv") if ensemble else ""
        status, failure, rank = _halvane.run(path, h5, csv, dirs)
        if status != 0:
            raise RunError(failure or "the run failed on another rank")
        if rank != 0:
            return None
        if ensemble:
            return _read_cells(csv)
        out = _halvane.read_results(h5)
    result = Result(t=out["t"], y=out["y"].T, max_norm=out["max_norm"], stats=out["stats"],
                    run_file=out["texts"].get("run_file", ""))
    if "dky" in out:
        result.dky = out["dky"].T
        result.derivative = out["derivative"]
    return result
