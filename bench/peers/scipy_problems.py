"""The benchmark problems for SciPy: the same models, tolerances and output
times as examples/*/ and bench/models/Problems.h, with NumPy right-hand sides
and Jacobians (vectorised, so that the comparison is fair to SciPy)."""

import numpy as np
from scipy.integrate import ode, solve_ivp

# Stiff kinetics: three species, rtol 1e-4, one absolute tolerance each,
# outputs 0.4, 4, ..., 4e10.
K1, K2, K3 = 0.04, 1.0e4, 3.0e7
KINETICS_Y0 = np.array([1.0, 0.0, 0.0])
KINETICS_ATOL = np.array([1.0e-8, 1.0e-14, 1.0e-6])
KINETICS_RTOL = 1.0e-4
KINETICS_TIMES = 0.4 * 10.0 ** np.arange(12)


def kinetics_rhs(t, y):
    r1 = K1 * y[0]
    r2 = K2 * y[1] * y[2]
    r3 = K3 * y[1] * y[1]
    return np.array([-r1 + r2, r1 - r2 - r3, r3])


def kinetics_jac(t, y):
    return np.array([[-K1, K2 * y[2], K2 * y[1]],
                     [K1, -K2 * y[2] - 2.0 * K3 * y[1], -K2 * y[1]],
                     [0.0, 2.0 * K3 * y[1], 0.0]])


def kinetics_vode(factor=1.0):
    """BDF with the Jacobian, as CVODE runs it; the final state."""
    r = ode(kinetics_rhs, kinetics_jac).set_integrator(
        "vode", method="bdf", with_jacobian=True, rtol=KINETICS_RTOL * factor,
        atol=KINETICS_ATOL * factor, order=5, nsteps=500)
    r.set_initial_value(KINETICS_Y0, 0.0)
    for t in KINETICS_TIMES:
        r.integrate(t)
        if not r.successful():
            raise RuntimeError("vode failed at t = %g" % t)
    return r.y


def kinetics_solve_ivp(method, factor=1.0):
    sol = solve_ivp(kinetics_rhs, (0.0, KINETICS_TIMES[-1]), KINETICS_Y0, method=method,
                    t_eval=KINETICS_TIMES, jac=kinetics_jac, rtol=KINETICS_RTOL * factor,
                    atol=KINETICS_ATOL * factor)
    if not sol.success:
        raise RuntimeError(sol.message)
    return sol.y[:, -1]


# Advection-diffusion on mx by my interior points, numbered along y first:
# half-bandwidths my; rtol 0, atol 1e-5; outputs 0.1, 0.2, ..., 1.
def advdiff_setup(mx, my):
    dx, dy = 2.0 / (mx + 1), 1.0 / (my + 1)
    hdiff, hadv, vdiff = 1.0 / (dx * dx), 0.5 / (2.0 * dx), 1.0 / (dy * dy)
    x = (np.arange(mx) + 1) * dx
    y = (np.arange(my) + 1) * dy
    X, Y = np.meshgrid(x, y, indexing="ij")
    u0 = (X * (2.0 - X) * Y * (1.0 - Y) * np.exp(5.0 * X * Y)).ravel()

    def rhs(t, u):
        U = u.reshape(mx, my)
        P = np.zeros((mx + 2, my + 2))
        P[1:-1, 1:-1] = U
        east, west = P[2:, 1:-1], P[:-2, 1:-1]
        up, down = P[1:-1, 2:], P[1:-1, :-2]
        return (hdiff * (east - 2.0 * U + west) + hadv * (east - west) +
                vdiff * (up - 2.0 * U + down)).ravel()

    # Packed band: row mu + i - k holds df_i/du_k in column k.
    n, mu = mx * my, my
    J = np.zeros((2 * mu + 1, n))
    k = np.arange(n)
    J[mu, :] = -2.0 * hdiff - 2.0 * vdiff
    j_of = k % my
    J[mu + 1, k[j_of < my - 1]] = vdiff  # df_{k+1}/du_k
    J[mu - 1, k[j_of > 0]] = vdiff       # df_{k-1}/du_k
    J[2 * mu, k[k < n - my]] = hdiff - hadv  # df_{k+my}/du_k: k+my sees k as west
    J[0, k[k >= my]] = hdiff + hadv          # df_{k-my}/du_k: k-my sees k as east

    def jac(t, u):
        return J

    return u0, rhs, jac, mu


def advdiff_vode(mx, my):
    u0, rhs, jac, mu = advdiff_setup(mx, my)
    r = ode(rhs, jac).set_integrator("vode", method="bdf", with_jacobian=True, lband=mu,
                                     uband=mu, rtol=0.0, atol=1.0e-5, order=5, nsteps=500)
    r.set_initial_value(u0, 0.0)
    for t in 0.1 * np.arange(1, 11):
        r.integrate(t)
        if not r.successful():
            raise RuntimeError("vode failed at t = %g" % t)
    return r.y


# Hydrogen-air ignition: the compiled model of examples/hydrogen/ through
# ctypes (bench/peers/hydrogen_c.cpp), so that SciPy integrates the same
# right-hand side and Jacobian as the other solvers rather than a second
# copy of the mechanism. rtol 1e-6, the model's absolute tolerances (1e-12
# per mass fraction, 1e-6 K), outputs every 10 microseconds to 0.25 ms.
HYDROGEN_TIMES = 1.0e-5 * np.arange(1, 26)


class Hydrogen:
    def __init__(self, library):
        import ctypes
        from numpy.ctypeslib import ndpointer
        lib = ctypes.CDLL(library)
        vector = ndpointer(dtype=np.float64, flags="C_CONTIGUOUS")
        lib.hydrogen_size.restype = ctypes.c_int
        lib.hydrogen_initial_values.argtypes = [vector, vector]
        lib.hydrogen_rhs.argtypes = [vector, vector]
        lib.hydrogen_jacobian.argtypes = [vector, vector]
        self.lib = lib
        self.n = lib.hydrogen_size()
        self.y0 = np.empty(self.n)
        self.atol = np.empty(self.n)
        lib.hydrogen_initial_values(self.y0, self.atol)

    def rhs(self, t, y):
        out = np.empty(self.n)
        self.lib.hydrogen_rhs(np.ascontiguousarray(y), out)
        return out

    def jac(self, t, y):
        out = np.empty((self.n, self.n))
        self.lib.hydrogen_jacobian(np.ascontiguousarray(y), out)
        return out

    def solve_ivp(self, method, factor=1.0):
        """The state at the last output time, and the steps taken."""
        sol = solve_ivp(self.rhs, (0.0, HYDROGEN_TIMES[-1]), self.y0, method=method,
                        t_eval=HYDROGEN_TIMES, jac=self.jac, rtol=1.0e-6 * factor,
                        atol=self.atol * factor)
        if not sol.success:
            raise RuntimeError(sol.message)
        return sol.y[:, -1], sol.nfev
