"""Exceptions from callables, failed integrations and bad arguments: each
one line, naming what is wrong."""

import traceback

import numpy as np
import pytest

import halvane


def decay(t, y, ydot):
    ydot[:] = -y


def test_an_exception_of_f_reaches_the_caller_and_the_next_solve_runs():
    def failing(t, y, ydot):
        if t > 1.0:
            raise ZeroDivisionError("f gave up at t > 1")
        ydot[:] = -y

    before = halvane.solve(decay, (0.0, 4.0), [1.0], t_eval=[4.0])
    with pytest.raises(ZeroDivisionError, match="f gave up at t > 1") as caught:
        halvane.solve(failing, (0.0, 4.0), [1.0])
    frames = [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)]
    assert frames[-1] == "failing"
    again = halvane.solve(decay, (0.0, 4.0), [1.0], t_eval=[4.0])
    assert again.success
    assert np.array_equal(again.y, before.y) and again.stats == before.stats


@pytest.mark.parametrize("where", ["jac", "event"])
def test_an_exception_of_a_jacobian_or_event_reaches_the_caller(where):
    def fails(*args):
        raise KeyError(where)

    problem = halvane.Problem(decay, jac=fails if where == "jac" else None)
    with pytest.raises(KeyError, match=where):
        halvane.solve(problem, (0.0, 1.0), [1.0], events=fails if where == "event" else None)


def test_f_may_not_write_y():
    def writes_y(t, y, ydot):
        y[0] = 0.0

    with pytest.raises(ValueError, match="read-only"):
        halvane.solve(writes_y, (0.0, 1.0), [1.0])


def test_a_failed_integration_is_a_result():
    result = halvane.solve(decay, (0.0, 4.0), [1.0], t_eval=[1.0, 4.0],
                           properties={"iopt": {"MXSTEP": 3}})
    assert not result.success and result.status == -1
    assert result.message.startswith(
        "solve to t = 1: -3 TOO_MUCH_WORK: more than MXSTEP steps before t = 1; raise "
        "[solver.iopt] MXSTEP; the integrator said: [CVODE ERROR] CVode: At t = ")
    assert result.t.size == 0


BAD = [
    (dict(method="RK45"), ValueError,
     'halvane.solve: method: the solver rejected "RK45"; the words are ADAMS, BDF'),
    (dict(linear_solver="DENS"), ValueError,
     'halvane.solve: linear_solver: the solver rejected "DENS"; did you mean "DENSE"? The words '
     'are DENSE, BAND, DIAG, SPGMR, SPBCGS, SPTFQMR, SPFGMR, PCG, KLU'),
    (dict(linear_solver="BAND"), ValueError,
     "halvane.solve: linear_solver: BAND needs the half-bandwidths: Problem(f, band=(mupper, "
     "mlower))"),
    (dict(properties={"reltoll": 1e-6}), ValueError,
     "halvane.solve: properties.reltoll: unknown key; did you mean reltol?"),
    (dict(properties={"iopt": {"MXSTP": 3}}), ValueError,
     "halvane.solve: properties.iopt.MXSTP: unknown key; did you mean MXSTEP?"),
    (dict(properties={"reltol": "small"}), TypeError,
     "halvane.solve: properties.reltol: expected a float, got str"),
    (dict(properties={"constraints": "positive"}), TypeError,
     "halvane.solve: properties.constraints: expected an array, got str"),
    (dict(properties={"constraints": [7]}), ValueError,
     "halvane.solve: properties.constraints: the solver's property store refused this value"),
    (dict(rtol="small"), TypeError, "halvane.solve: rtol: expected a float, got str"),
    (dict(linear_solver=3), TypeError, "halvane.solve: linear_solver: expected a string, got int"),
    (dict(rtol=-1.0), ValueError,
     "halvane.solve: setup returned -1: CVodeMalloc: reltol < 0 illegal."),
    (dict(events=lambda t, y: "high"), TypeError, "must be real number, not str"),
    (dict(t_eval=[5.0]), ValueError, "halvane.solve: t_eval: expected times within t_span"),
    (dict(t_eval=[2.0, 1.0]), ValueError,
     "halvane.solve: t_eval: 1 follows 2: output times must move strictly forward from the "
     "start time 0"),
    (dict(atol=[1e-6, 1e-6]), ValueError,
     "halvane.solve: atol: expected 1 values (one per equation of y0), got 2"),
    (dict(t_span=(1.0, 1.0)), ValueError, "halvane.solve: t_span: expected t_end to differ from t0"),
    (dict(y0=[np.nan]), ValueError, "halvane.solve: y0: expected finite numbers"),
    (dict(derivative=-1), ValueError,
     "halvane.solve: derivative: expected an order of at least 0, got -1"),
    (dict(events=[3]), TypeError, "halvane.solve: events[0]: expected a callable g(t, y), got int"),
]


@pytest.mark.parametrize("arguments, kind, line", BAD,
                         ids=[f"{i}-{'-'.join(arguments)}" for i, (arguments, _, _) in enumerate(BAD)])
def test_bad_arguments(arguments, kind, line):
    call = dict(t_span=(0.0, 4.0), y0=[1.0])
    call.update(arguments)
    with pytest.raises(kind) as caught:
        halvane.solve(decay, **call)
    assert str(caught.value) == line


@pytest.mark.parametrize("make, line", [
    (lambda: halvane.Problem(3), "Problem: f: expected a callable f(t, y, ydot), got int"),
    (lambda: halvane.Problem(decay, band=(1,)),
     "Problem: band: expected (mupper, mlower), two whole numbers of at least 0, got (1,)"),
    (lambda: halvane.Problem(decay, jac_sparsity=([0, 2, 3], [1, 0, 1])),
     "Problem: jac_sparsity: expected the columns of each row to rise"),
    (lambda: halvane.Problem(decay, jac_sparsity=([0, 2, 1], [0, 1])),
     "Problem: jac_sparsity: expected indptr to rise from 0 to the number of entries"),
    (lambda: halvane.Component("libkinetics.so", "StiffKinetics", params={"mx": "ten"}),
     "Component: params.mx: expected a number, got str"),
])
def test_bad_problems(make, line):
    with pytest.raises((TypeError, ValueError)) as caught:
        make()
    assert str(caught.value) == line


def test_a_missing_class_or_entry_names_it():
    with pytest.raises(ValueError) as caught:
        halvane.solve(halvane.Component("libkinetics.so", "NoSuchClass"), (0.0, 1.0))
    assert str(caught.value).startswith("halvane.solve: instances.problem: ")
    assert "NoSuchClass" in str(caught.value)
    with pytest.raises(ValueError) as caught:
        halvane.solve(halvane.Component("libkinetics.so", "StiffKinetics", params={"mx": 3}),
                      (0.0, 1.0))
    assert str(caught.value) == "halvane.solve: problem.mx: the problem does not know this entry"


def test_a_failed_run_raises_the_hosts_line(tmp_path):
    run_file = tmp_path / "bad.toml"
    run_file.write_text('libraries = ["libhalvane.so"]\n[solver]\nreltoll = 1.0\n')
    with pytest.raises(halvane.RunError) as caught:
        halvane.run(run_file)
    assert str(caught.value) == f"{run_file}:3: solver.reltoll: unknown key; did you mean reltol?"
