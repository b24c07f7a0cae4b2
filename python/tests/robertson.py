"""Robertson's stiff kinetics as Python callables, the same mathematics as
the compiled example component (examples/kinetics)."""

import numpy as np


def f(t, y, ydot):
    ydot[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2]
    ydot[2] = 3.0e7 * y[1] * y[1]
    ydot[1] = -ydot[0] - ydot[2]


def jac(t, y, J):
    J[0, 0] = -0.04
    J[0, 1] = 1.0e4 * y[2]
    J[0, 2] = 1.0e4 * y[1]
    J[2, 1] = 6.0e7 * y[1]
    J[1, 0] = 0.04
    J[1, 1] = -1.0e4 * y[2] - 6.0e7 * y[1]
    J[1, 2] = -1.0e4 * y[1]


Y0 = np.array([1.0, 0.0, 0.0])
ATOL = np.array([1.0e-8, 1.0e-14, 1.0e-6])
