// Adjoint sensitivities in the classic style, for an integrator made by
// CVodeMalloc (cvode_classic.h): the forward integration keeps checkpoints,
// then a backward integration from the time reached to the initial time
// solves the adjoint system and integrates quadratures along it.
//
// For a functional G(p) = integral from t0 to T of g(t, y, p) dt, the adjoint
// system yB' = -(df/dy)^T yB - (dg/dy)^T with yB(T) = 0 and the quadrature
// qB' = -(dg/dp) - (df/dp)^T yB with qB(T) = 0 give dG/dp = qB(t0) (plus
// yB(t0)^T dy0/dp where y0 depends on p). For a function phi(y(T)) of the
// final state, yB(T) = (dphi/dy)^T, and g drops out of both.
#pragma once

#include <nvector/nvector_serial.h>

namespace cvode_classic {

// The adjoint right-hand side yBdot = fB(t, y, yB) and the quadrature
// integrand qBdot = fQB(t, y, yB) (NqB entries), with y the forward
// solution at t. 0 on success, positive for a recoverable failure, negative
// for an unrecoverable one.
typedef int (*CVAdjRhsFn)(int N, double t, N_Vector y, N_Vector yB, N_Vector yBdot, void* data);
typedef int (*CVAdjQuadRhsFn)(int N, int NqB, double t, N_Vector y, N_Vector yB, N_Vector qBdot,
                              void* data);

// From the next CVode call on, the forward integration keeps a checkpoint
// every `steps` steps (at least 1) and what it needs to interpolate the
// forward solution in between (cubic Hermite). Call it before the first
// CVode. SUCCESS; CVODE_NO_MEM for a null cvode_mem (a line on standard
// output) or a failed memory request; ILL_INPUT (a line on the error file)
// for steps < 1, a second call, or an integrator over MPI ranks.
int CVodeAdjMalloc(void* cvode_mem, long steps);

// The backward problem. yBT: yB at the final time (null: zero). The
// tolerances serve yB and the quadratures alike; the quadratures take part
// in the error test. The adjoint system is solved with BDF, Newton and a
// dense linear solver with difference-quotient Jacobians.
struct AdjointProblem {
  CVAdjRhsFn fB = nullptr;
  CVAdjQuadRhsFn fQB = nullptr;
  int NqB = 0;
  void* data = nullptr;
  N_Vector yBT = nullptr;
  double reltol = 1e-6;
  double abstol = 1e-8;
};

// Integrates the backward problem from the last time the forward
// integration reached back to its initial time, and writes yB(t0) into yB (N
// entries) and qB(t0) into qB (NqB entries). It may be called again after
// the same forward integration (another yBT, say), with the same NqB.
// SUCCESS, or a classic result of CVode for a failure of the backward
// integration (SUNDIALS' line on the error file); CVODE_NO_MEM for a null
// cvode_mem (a line on standard output); ILL_INPUT (a line on the error
// file) without CVodeAdjMalloc or before any forward step, for a null fB or
// fQB, NqB < 1 or another NqB than before, a null or mismatched yB, qB or yBT,
// or tolerances that are not positive.
int CVodeAdjSolve(void* cvode_mem, const AdjointProblem& problem, N_Vector yB, N_Vector qB);

}  // namespace cvode_classic
