"""halvane.run and halvane.solve give the numbers halvane-host writes, to
the bit, and Python callables the numbers of the compiled component."""

import os
import subprocess

import numpy as np
import pytest

import halvane
import robertson


def host_csv(host, run_file, tmp_path):
    """The host's CSV file of a run: t, then y1 ... yN (17 digits, so
    exact)."""
    out = tmp_path / "host.csv"
    subprocess.run([host, run_file, "--csv", str(out)], check=True, stdout=subprocess.DEVNULL)
    lines = out.read_text().splitlines()
    header = lines[0].split(",")
    rows = np.array([[float(x) for x in line.split(",")] for line in lines[1:]])
    return header, rows


@pytest.mark.parametrize("name", ["kinetics/kinetics.toml", "advdiff/advdiff.toml",
                                  "diurnal/diurnal.toml", "decay/decay.toml",
                                  "chain/chain.toml", "kinetics/kinetics-positive.toml"])
def test_run_equals_the_host(host, examples, tmp_path, name):
    run_file = os.path.join(examples, name)
    header, rows = host_csv(host, run_file, tmp_path)
    result = halvane.run(run_file)
    assert header[0] == "t"
    columns = [i for i, h in enumerate(header) if h.startswith("y")]
    assert np.array_equal(result.t, rows[:, 0])
    assert np.array_equal(result.y, rows[:, columns].T)
    assert np.array_equal(result.max_norm, rows[:, header.index("max|y|")])
    assert result.stats["NST"] > 0
    with open(run_file) as f:
        assert result.run_file == f.read()


def test_a_runs_derivative_equals_the_hosts(host, examples, tmp_path):
    with open(os.path.join(examples, "kinetics/kinetics.toml")) as f:
        text = f.read().replace("[output]\n", "[output]\nderivative = 1\n")
    run_file = tmp_path / "kinetics-derivative.toml"
    run_file.write_text(text)
    out = tmp_path / "host.csv"
    subprocess.run([host, str(run_file), "--csv", str(out)], check=True, stdout=subprocess.DEVNULL)
    lines = out.read_text().splitlines()
    header = lines[0].split(",")
    # The start has no derivative: its fields are empty.
    assert lines[1].endswith(",,,")
    rows = np.array([[float(x) for x in line.split(",")] for line in lines[2:]])
    columns = [i for i, h in enumerate(header) if h.startswith("dy")]
    result = halvane.run(run_file)
    assert result.derivative == 1
    assert np.all(np.isnan(result.dky[:, 0]))
    assert np.array_equal(result.dky[:, 1:], rows[:, columns].T)


def test_ensemble_run_equals_the_host(host, examples, tmp_path):
    run_file = os.path.join(examples, "kinetics/ensemble.toml")
    header, rows = host_csv(host, run_file, tmp_path)
    result = halvane.run(run_file)
    assert header == ["cell", "y1", "y2", "y3"]
    assert np.array_equal(result.cells, rows[:, 0].astype(np.int64))
    assert np.array_equal(result.y, rows[:, 1:].T)


def kinetics_as_the_host_runs_it(examples):
    """The times and the statistics of kinetics.toml, from the host's code."""
    return halvane.run(os.path.join(examples, "kinetics/kinetics.toml"))


def test_compiled_component_from_solve_equals_the_host(examples):
    reference = kinetics_as_the_host_runs_it(examples)
    component = halvane.Component("libkinetics.so", "StiffKinetics")
    result = halvane.solve(component, (0.0, reference.t[-1]), t_eval=reference.t, rtol=1e-4,
                           properties={"UseDefaultJac": False})
    assert result.success
    assert np.array_equal(result.t, reference.t)
    assert np.array_equal(result.y, reference.y)
    assert result.stats == reference.stats


def test_constraints_from_solve_equal_the_hosts(examples):
    reference = halvane.run(os.path.join(examples, "kinetics/kinetics-positive.toml"))
    component = halvane.Component("libkinetics.so", "StiffKinetics")
    result = halvane.solve(component, (0.0, reference.t[-1]), t_eval=reference.t, rtol=1e-3,
                           atol=1e-6, properties={"UseDefaultJac": False,
                                                  "constraints": np.array([1.0, 1.0, 1.0])})
    assert result.success
    assert np.array_equal(result.y, reference.y)
    assert np.all(result.y >= 0.0)


def test_callables_equal_the_compiled_component(examples):
    reference = kinetics_as_the_host_runs_it(examples)
    problem = halvane.Problem(robertson.f, jac=robertson.jac)
    result = halvane.solve(problem, (0.0, reference.t[-1]), robertson.Y0, t_eval=reference.t,
                           rtol=1e-4, atol=robertson.ATOL)
    assert np.array_equal(result.y, reference.y)
    assert result.stats == reference.stats


def test_every_step_without_t_eval_and_a_derivative():
    result = halvane.solve(lambda t, y, ydot: np.negative(y, out=ydot), (0.0, 2.0), [1.0],
                           rtol=1e-8, atol=1e-12, derivative=1)
    assert result.t[0] == 0.0 and result.t[-1] == 2.0
    assert len(result.t) == result.stats["NST"] + 1
    assert np.all(np.diff(result.t) > 0)
    assert np.allclose(result.y[0], np.exp(-result.t), rtol=1e-6)
    # dy/dt = -y wherever a step was taken; none is at the start.
    assert np.isnan(result.dky[0, 0])
    assert np.allclose(result.dky[0, 1:], -result.y[0, 1:], rtol=1e-6)


def test_band_and_sparse_jacobians_agree_with_dense():
    """A 1-D heat problem, its Jacobian dense, banded and sparse."""
    sparse = pytest.importorskip("scipy.sparse")
    n = 20
    y0 = np.sin(np.pi * np.linspace(0.0, 1.0, n + 2)[1:-1])

    def f(t, y, ydot):
        ydot[:] = -2.0 * y
        ydot[1:] += y[:-1]
        ydot[:-1] += y[1:]

    def dense(t, y, J):
        J[:] = np.diag(np.full(n, -2.0)) + np.diag(np.ones(n - 1), 1) + np.diag(np.ones(n - 1), -1)

    def band(t, y, J):
        J[0, 1:] = 1.0
        J[1, :] = -2.0
        J[2, :-1] = 1.0

    pattern = sparse.diags([1.0, -2.0, 1.0], [-1, 0, 1], shape=(n, n), format="csr")

    def values(t, y, J):
        return pattern

    times = [0.5, 1.0, 2.0]
    reference = halvane.solve(halvane.Problem(f, jac=dense), (0, 2), y0, t_eval=times)
    # The same Jacobian, dense, banded and sparse: the same steps.
    for problem, solver in [(halvane.Problem(f, jac=band, band=(1, 1)), "BAND"),
                            (halvane.Problem(f, jac=values, jac_sparsity=pattern), "KLU")]:
        result = halvane.solve(problem, (0, 2), y0, t_eval=times, linear_solver=solver)
        assert result.success, result.message
        assert np.allclose(result.y, reference.y, rtol=1e-9, atol=1e-12), solver
        assert result.njev == reference.njev
    # Without a Jacobian: other steps, the same solution within the tolerances.
    for solver in ["DIAG", "SPGMR"]:
        result = halvane.solve(f, (0, 2), y0, t_eval=times, linear_solver=solver, rtol=1e-6,
                               atol=1e-9)
        assert result.success, result.message
        assert np.allclose(result.y, reference.y, rtol=1e-2, atol=1e-5), solver


def test_events_like_scipy():
    def half(t, y):
        return y[0] - 0.5

    def quarter(t, y):
        return y[0] - 0.25

    half.direction = 1  # never rises: no event
    quarter.terminal = True
    result = halvane.solve(lambda t, y, ydot: np.negative(y, out=ydot), (0.0, 4.0), [1.0],
                           rtol=1e-10, atol=1e-14, events=[half, quarter])
    assert result.status == 1
    assert result.message == "A termination event occurred."
    assert result.t_events[0].size == 0
    assert result.t_events[1] == pytest.approx([np.log(4.0)], rel=1e-8)
    assert result.y_events[1].shape == (1, 1)
    assert result.t[-1] == result.t_events[1][0]


def test_component_roots_and_tstop(examples):
    component = halvane.Component("libkinetics.so", "StiffKinetics", roots=True)
    result = halvane.solve(component, (0.0, 4.0e4), t_eval=[4.0e2, 4.0e4], rtol=1e-4,
                           tstop=1.0e4)
    # g2 (y3 rising to 0.01) near t = 0.27, g1 (y1 falling to 1e-4) far later.
    assert [len(t) for t in result.t_events] == [0, 1]
    assert result.t.tolist() == [4.0e2, 1.0e4]
    assert result.message == "stopped at the stop time t = 1.0000e+04"


@pytest.mark.parametrize("t_eval", [None, [0.5, 1.0, 3.0]])
def test_tstop_ends_the_result_there(t_eval):
    result = halvane.solve(lambda t, y, ydot: np.negative(y, out=ydot), (0.0, 4.0), [1.0],
                           t_eval=t_eval, tstop=2.0)
    assert result.t[-1] == 2.0 and np.all(result.t <= 2.0)
    assert result.status == 0
    assert result.message == "stopped at the stop time t = 2.0000e+00"


def test_component_roots_end_the_integration_when_terminal():
    component = halvane.Component("libkinetics.so", "StiffKinetics", roots=True, terminal=True)
    result = halvane.solve(component, (0.0, 4.0e4), t_eval=[4.0e2, 4.0e4], rtol=1e-4)
    assert result.status == 1
    assert [len(t) for t in result.t_events] == [0, 1]
    assert result.t.size == 0
    assert result.y_events[1][0, 2] == pytest.approx(0.01, rel=1e-3)


def test_f_sees_the_solvers_own_vectors():
    """No copies: y and ydot own no data, and a handful of the solver's
    vectors serve every call, each shown by the same array from call to call."""
    seen = {}

    def f(t, y, ydot):
        assert not y.flags.owndata and not ydot.flags.owndata
        assert not y.flags.writeable and ydot.flags.writeable
        for array in (y, ydot):
            seen.setdefault(array.__array_interface__["data"][0], set()).add(id(array))
        ydot[:] = -y

    result = halvane.solve(f, (0.0, 10.0), np.ones(4), rtol=1e-8, atol=1e-10)
    assert result.nfev > 100
    assert len(seen) <= 8
    # One array per vector and role (y or ydot).
    assert all(len(ids) <= 2 for ids in seen.values())
