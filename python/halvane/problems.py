"""The two kinds of problem halvane.solve integrates."""


def _name_of(value):
    return type(value).__name__


class Problem:
    """A problem from Python callables.

    f(t, y, ydot) writes dy/dt into ydot (or returns it); y and ydot are
    NumPy views of the solver's own vectors, valid during the call only (y is
    read-only). jac(t, y, J) writes df/dy into J (zero on entry), or returns
    it: for DENSE J is N x N, J[i, j] = df_i/dy_j; for BAND (band=(mupper,
    mlower)) J holds the band as SciPy's and LAPACK's banded form, J[mupper +
    i - j, j] = df_i/dy_j; for KLU (jac_sparsity: a SciPy sparse matrix, or
    (indptr, indices) of compressed rows) J holds the values of the pattern's
    entries in its order, and a returned sparse matrix of the same pattern
    gives its data. Without jac the solver forms difference quotients (DENSE,
    BAND).
    """

    def __init__(self, f, jac=None, band=None, jac_sparsity=None):
        if not callable(f):
            raise TypeError(f"Problem: f: expected a callable f(t, y, ydot), got {_name_of(f)}")
        if jac is not None and not callable(jac):
            raise TypeError(f"Problem: jac: expected a callable jac(t, y, J), got {_name_of(jac)}")
        if band is not None:
            if (not isinstance(band, (tuple, list)) or len(band) != 2
                    or not all(isinstance(b, int) and not isinstance(b, bool) and b >= 0
                               for b in band)):
                raise ValueError(f"Problem: band: expected (mupper, mlower), two whole numbers "
                                 f"of at least 0, got {band!r}")
            band = (int(band[0]), int(band[1]))
        self.f = f
        self.jac = jac
        self.band = band
        self.pattern = None if jac_sparsity is None else _pattern(jac_sparsity)


def _pattern(sparsity):
    """(row_starts, columns) of a compressed-sparse-row pattern, columns
    rising within each row."""
    import numpy as np

    if hasattr(sparsity, "tocsr"):
        csr = sparsity.tocsr(copy=True)
        csr.sort_indices()
        indptr, indices = csr.indptr, csr.indices
    elif isinstance(sparsity, (tuple, list)) and len(sparsity) == 2:
        indptr, indices = (np.asarray(a) for a in sparsity)
    else:
        raise TypeError("Problem: jac_sparsity: expected a SciPy sparse matrix or "
                        f"(indptr, indices), got {_name_of(sparsity)}")
    indptr = np.asarray(indptr, dtype=np.int64)
    indices = np.asarray(indices, dtype=np.int64)
    if (indptr.ndim != 1 or indices.ndim != 1 or len(indptr) < 2 or indptr[0] != 0
            or np.any(np.diff(indptr) < 0) or indptr[-1] != len(indices)):
        raise ValueError("Problem: jac_sparsity: expected indptr to rise from 0 to the number "
                         "of entries")
    rows = np.repeat(np.arange(len(indptr) - 1), np.diff(indptr))
    if np.any((np.diff(indices) <= 0) & (np.diff(rows) == 0)):
        raise ValueError("Problem: jac_sparsity: expected the columns of each row to rise")
    return indptr, indices


class Component:
    """A compiled problem component: its library (a bare name is looked up
    beside libhalvane.so) and class, its ProblemSetup entries (params, as a
    run file's [problem] table), and roots=True to stop at its own root
    functions (its "RootFunctions" port; terminal=True ends there)."""

    def __init__(self, library, class_name, params=None, roots=False, terminal=False):
        if not isinstance(library, str) or not library:
            raise TypeError(f"Component: library: expected a library name, got {library!r}")
        if not isinstance(class_name, str) or not class_name:
            raise TypeError(f"Component: class_name: expected a class name, got {class_name!r}")
        params = dict(params or {})
        for key, value in params.items():
            if isinstance(value, bool) or not isinstance(value, (int, float)):
                raise TypeError(f"Component: params.{key}: expected a number, got "
                                f"{_name_of(value)}")
        self.library = library
        self.class_name = class_name
        self.params = {str(k): float(v) for k, v in params.items()}
        self.roots = bool(roots)
        self.terminal = bool(terminal)
