// Adjoint sensitivities carried out with CVODES' adjoint interface: CVodeF
// in place of CVode for the forward integration, then one backward problem
// with its quadratures.
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include <cvodes/cvodes.h>
#include <cvodes/cvodes_ls.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "integrator/adjoint_record.h"
#include "integrator/allocation_gate.h"
#include "integrator/integrator_record.h"
#include "integrator/sensitivity_messages.h"
#include "integrator/sundials_compat.h"
#include "integrator/sundials_context.h"
#include "integrator/trampolines.h"

namespace cvode_classic {
namespace detail {

AdjointRecord::~AdjointRecord() {
  if (linear_solver) SUNLinSolFree(linear_solver);
  if (matrix) SUNMatDestroy(matrix);
  if (yB0) N_VDestroy(yB0);
  if (qB0) N_VDestroy(qB0);
}

int forward(IntegratorRecord& r, double tout, N_Vector yout, sunrealtype* t, int task) {
  if (!r.adjoint) return ::CVode(r.cvode, tout, yout, t, task);
  int checkpoints = 0;
  sunrealtype reached = 0.0;
  const int flag = CVodeF(r.cvode, tout, yout, &reached, task, &checkpoints);
  if (t) *t = reached;
  // The functional ends where the driver's output is: the time returned,
  // not the integrator's own time past it.
  if (flag >= 0) {
    r.adjoint->stepped = true;
    r.adjoint->t_final = reached;
  }
  return flag;
}

namespace {

// The record of the forward integrator: the backward one's user data.
int adjoint_rhs_trampoline(sunrealtype t, N_Vector y, N_Vector yB, N_Vector yBdot, void* data) {
  IntegratorRecord& record = *static_cast<IntegratorRecord*>(data);
  const AdjointProblem& p = record.adjoint->problem;
  return guarded(record, [&] { return p.fB(record.N, t, y, yB, yBdot, p.data); });
}

int adjoint_quadrature_trampoline(sunrealtype t, N_Vector y, N_Vector yB, N_Vector qBdot,
                                  void* data) {
  IntegratorRecord& record = *static_cast<IntegratorRecord*>(data);
  const AdjointProblem& p = record.adjoint->problem;
  return guarded(record,
                 [&] { return p.fQB(record.N, record.adjoint->NqB, t, y, yB, qBdot, p.data); });
}

void write_value_line(FILE* to, const char* format, long value) {
  char line[200];
  std::snprintf(line, sizeof line, format, value);
  write_line(to, line);
}

// The layer's own checks; true after the line of the first refusal.
bool refused(const IntegratorRecord& r, const AdjointProblem& p, N_Vector yB, N_Vector qB) {
  FILE* to = message_file(r);
  const AdjointRecord* a = r.adjoint.get();
  const auto fits = [](N_Vector v, long n) { return v != nullptr && N_VLength(v) == n; };
  const char* reason = nullptr;
  if (!a) {
    reason = messages::kAdjSolveNoCheckpoints;
  } else if (!a->stepped) {
    reason = messages::kAdjSolveNoForward;
  } else if (!p.fB || !p.fQB) {
    reason = messages::kAdjSolveNullFunction;
  } else if (p.NqB < 1 || (a->which >= 0 && p.NqB != a->NqB)) {
    write_value_line(to, messages::kAdjSolveNqB, p.NqB);
    return true;
  } else if (!fits(yB, r.N) || !fits(qB, p.NqB) || (p.yBT && !fits(p.yBT, r.N))) {
    reason = messages::kAdjSolveVector;
  } else if (!(p.reltol > 0.0) || !(p.abstol > 0.0) || !std::isfinite(p.reltol) ||
             !std::isfinite(p.abstol)) {
    reason = messages::kAdjSolveTolerances;
  }
  if (reason) write_line(to, reason);
  return reason != nullptr;
}

// The backward problem made once: BDF, Newton, dense with difference
// quotients, quadratures in the error test. CV_SUCCESS or SUNDIALS' flag.
int make_backward(IntegratorRecord& r, AdjointRecord& a, double tB0) {
  int flag = CVodeCreateB(r.cvode, CV_BDF, &a.which);
  if (flag != CV_SUCCESS) return flag;
  // The backward integrator's messages go where the forward one's go.
  if (!compat::route_backward_messages(CVodeGetAdjCVodeBmem(r.cvode, a.which), &r))
    return CV_MEM_FAIL;
  flag = CVodeInitB(r.cvode, a.which, adjoint_rhs_trampoline, tB0, a.yB0);
  if (flag != CV_SUCCESS) return flag;
  flag = CVodeSetUserDataB(r.cvode, a.which, &r);
  if (flag != CV_SUCCESS) return flag;
  a.matrix = SUNDenseMatrix(r.N, r.N, context());
  a.linear_solver = a.matrix ? SUNLinSol_Dense(a.yB0, a.matrix, context()) : nullptr;
  if (!a.linear_solver) return CV_MEM_FAIL;
  flag = CVodeSetLinearSolverB(r.cvode, a.which, a.linear_solver, a.matrix);
  if (flag != CVLS_SUCCESS) return flag == CVLS_MEM_FAIL ? CV_MEM_FAIL : CV_ILL_INPUT;
  flag = CVodeQuadInitB(r.cvode, a.which, adjoint_quadrature_trampoline, a.qB0);
  if (flag != CV_SUCCESS) return flag;
  return CVodeSetQuadErrConB(r.cvode, a.which, SUNTRUE);
}

int classic_of(int flag) {
  switch (flag) {
    case CV_SUCCESS:
    case CV_WARNING:
      return SUCCESS;
    case CV_MEM_NULL:
    case CV_MEM_FAIL:
      return CVODE_NO_MEM;
    case CV_TOO_MUCH_WORK:
      return TOO_MUCH_WORK;
    case CV_TOO_MUCH_ACC:
      return TOO_MUCH_ACC;
    case CV_ERR_FAILURE:
      return ERR_FAILURE;
    case CV_LSETUP_FAIL:
      return SETUP_FAILURE;
    case CV_LSOLVE_FAIL:
      return SOLVE_FAILURE;
    case CV_CONV_FAILURE:
    case CV_RHSFUNC_FAIL:
    case CV_QRHSFUNC_FAIL:
    case CV_NLS_FAIL:
      return CONV_FAILURE;
    default:
      return ILL_INPUT;
  }
}

}  // namespace
}  // namespace detail

int CVodeAdjMalloc(void* cvode_mem, long steps) {
  detail::IntegratorRecord* r = detail::record_of(cvode_mem, messages::kAdjMallocNullMem);
  if (!r) return CVODE_NO_MEM;
  FILE* to = detail::message_file(*r);
  if (r->adjoint) {
    detail::write_line(to, messages::kAdjMallocAgain);
    return ILL_INPUT;
  }
  if (steps < 1) {
    detail::write_value_line(to, messages::kAdjMallocSteps, steps);
    return ILL_INPUT;
  }
  // The backward problem's dense solver works on the whole state.
  if (r->machEnv != nullptr) {
    detail::write_line(to, messages::kAdjMallocParallel);
    return ILL_INPUT;
  }
  std::unique_ptr<detail::AdjointRecord> a;
  if (detail::allocation_permitted()) a.reset(new (std::nothrow) detail::AdjointRecord);
  if (!a) {
    detail::write_line(to, messages::kAdjMallocNoMemory);
    return CVODE_NO_MEM;
  }
  detail::MessageScope scope(r);
  sunrealtype t0 = 0.0;
  CVodeGetCurrentTime(r->cvode, &t0);
  a->t0 = t0;
  const int flag = CVodeAdjInit(r->cvode, steps, CV_HERMITE);
  if (flag != CV_SUCCESS) {
    if (flag == CV_MEM_FAIL) detail::write_line(to, messages::kAdjMallocNoMemory);
    return flag == CV_MEM_FAIL ? CVODE_NO_MEM : ILL_INPUT;
  }
  r->adjoint = std::move(a);
  return SUCCESS;
}

int CVodeAdjSolve(void* cvode_mem, const AdjointProblem& problem, N_Vector yB, N_Vector qB) {
  detail::IntegratorRecord* record = detail::record_of(cvode_mem, messages::kAdjSolveNullMem);
  if (!record) return CVODE_NO_MEM;
  detail::IntegratorRecord& r = *record;
  if (detail::refused(r, problem, yB, qB)) return ILL_INPUT;
  detail::AdjointRecord& a = *r.adjoint;
  detail::MessageScope scope(&r);
  r.failure_reported = false;
  a.problem = problem;
  a.NqB = problem.NqB;
  if (!a.yB0) a.yB0 = N_VNew(r.N, nullptr);
  if (!a.qB0) a.qB0 = N_VNew(problem.NqB, nullptr);
  if (!a.yB0 || !a.qB0) {
    detail::write_line(detail::message_file(r), messages::kAdjSolveNoMemory);
    return CVODE_NO_MEM;
  }
  // The final values: the caller's yB(T), or zero; the quadratures from zero.
  N_VConst(0.0, a.qB0);
  if (problem.yBT) {
    N_VScale(1.0, problem.yBT, a.yB0);
  } else {
    N_VConst(0.0, a.yB0);
  }
  const double tB0 = a.t_final;
  int flag = CV_SUCCESS;
  if (a.which < 0) {
    flag = detail::make_backward(r, a, tB0);
  } else {
    flag = CVodeReInitB(r.cvode, a.which, tB0, a.yB0);
    if (flag == CV_SUCCESS) flag = CVodeQuadReInitB(r.cvode, a.which, a.qB0);
  }
  if (flag == CV_SUCCESS)
    flag = CVodeSStolerancesB(r.cvode, a.which, problem.reltol, problem.abstol);
  if (flag == CV_SUCCESS)
    flag = CVodeQuadSStolerancesB(r.cvode, a.which, problem.reltol, problem.abstol);
  if (flag == CV_SUCCESS) flag = CVodeB(r.cvode, a.t0, CV_NORMAL);
  sunrealtype reached = 0.0;
  if (flag >= 0) flag = CVodeGetB(r.cvode, a.which, &reached, yB);
  if (flag >= 0) flag = CVodeGetQuadB(r.cvode, a.which, &reached, qB);
  detail::rethrow_pending(r);
  return detail::classic_of(flag);
}

}  // namespace cvode_classic
