// Forward sensitivities in the classic style: s_i = dy/dp_i, i = 0..Ns-1,
// integrated with the solution by CVODES, for an integrator made by
// CVodeMalloc (cvode_classic.h).
#pragma once

#include <nvector/nvector_serial.h>

namespace cvode_classic {

// All sensitivity right-hand sides at once: ySdot[i] = J(t, y) yS[i] + df/dp_i
// for i = 0..Ns-1, with ydot = f(t, y) and two scratch vectors. 0 on success,
// positive for a recoverable failure, negative for an unrecoverable one.
typedef int (*CVSensRhsFn)(int N, int Ns, double t, N_Vector y, N_Vector ydot, N_Vector* yS,
                           N_Vector* ySdot, void* fS_data, N_Vector tmp1, N_Vector tmp2);

// How the corrector treats the sensitivities: with the state in one
// nonlinear system, or after it has converged in a system of their own.
enum { SIMULTANEOUS = 1, STAGGERED = 2 };

// Turns forward sensitivities on, from the integrator's current time, for Ns
// of the parameters that f reads. p holds their values, and is kept: without
// fS the sensitivity right-hand sides are difference quotients of f, for
// which CVODES changes p in place around each call of f. plist names the Ns
// entries of p that sensitivity i = 0..Ns-1 belongs to (copied; null: the
// first Ns). pbar holds their magnitudes for scaling, one per sensitivity
// (null: 1 each), copied. yS0 holds the initial
// sensitivities (null: zero), copied. errcon 1 includes the sensitivities in
// the local error test, 0 leaves them out of it; the tolerances of the
// sensitivities follow from those of the state and pbar. Under FUNCTIONAL
// iteration the sensitivities are corrected by fixed-point iteration too.
// SUCCESS; CVODE_NO_MEM for a null cvode_mem (a line on standard output) or a
// failed memory request; ILL_INPUT (a line on the error file) for Ns < 1, an
// illegal ism or errcon, a null p without fS, a negative plist entry, a pbar
// entry that is zero or not a number, a second call on the same integrator (whatever the first gave).
int CVodeSensMalloc(void* cvode_mem, int Ns, int ism, double* p, const double* pbar,
                    const int* plist, CVSensRhsFn fS, void* fS_data, N_Vector* yS0, int errcon);

// The sensitivities at t, within the last step, into yS[0..Ns-1]. OKAY;
// BAD_T for t outside the last step; BAD_DKY for a null yS, a null entry or
// one whose length is not N, or an integrator without sensitivities;
// DKY_NO_MEM for a null cvode_mem (a line on standard output).
int CVodeGetSens(void* cvode_mem, double t, N_Vector* yS);

// The counters of the sensitivity system, all 0 without sensitivities.
struct SensitivityStatistics {
  long nfSe = 0;      // evaluations of the sensitivity right-hand sides
  long nfeS = 0;      // evaluations of f for their difference quotients
  long netfS = 0;     // local error test failures of the sensitivities
  long nsetupsS = 0;  // linear-solver setups caused by the sensitivities
  long nniS = 0;      // nonlinear iterations of the sensitivities
  long nncfS = 0;     // their convergence failures
};
// SUCCESS; CVODE_NO_MEM for a null cvode_mem (a line on standard output);
// ILL_INPUT for a null out.
int CVodeGetSensStatistics(void* cvode_mem, SensitivityStatistics* out);

}  // namespace cvode_classic
