"""Under mpirun: halvane.run over the ranks gives what halvane-host gave
over as many ranks (its CSV files, from the test before this one), to the
bit. Usage: mpirun -np R python3 mpi_check.py EXAMPLES DIURNAL_CSV CELLS_CSV"""

import os
import sys

import numpy as np
from mpi4py import MPI

import halvane


def csv_rows(path):
    """The CSV file's first column and its columns y1 ... yN."""
    with open(path) as f:
        lines = f.read().splitlines()
    header = lines[0].split(",")
    rows = np.array([[float(x) for x in line.split(",")] for line in lines[1:]])
    return rows[:, 0], rows[:, [i for i, name in enumerate(header) if name.startswith("y")]]


def main(examples, diurnal_csv, cells_csv):
    rank = MPI.COMM_WORLD.rank
    diurnal = halvane.run(os.path.join(examples, "diurnal/diurnal-mpi.toml"))
    cells = halvane.run(os.path.join(examples, "kinetics/ensemble.toml"))
    if rank != 0:
        return 0 if diurnal is None and cells is None else 1
    t, y = csv_rows(diurnal_csv)
    failures = []
    if not np.array_equal(diurnal.t, t):
        failures.append("diurnal: t")
    if not np.array_equal(diurnal.y, y.T):
        failures.append("diurnal: y")
    cell, y = csv_rows(cells_csv)
    if not np.array_equal(cells.y, y.T) or not np.array_equal(cells.cells, cell):
        failures.append("ensemble: y")
    for failure in failures:
        print("differs from the host:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
