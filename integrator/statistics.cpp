// The option arrays' statistics, at the classic positions.
#include "integrator/statistics.h"

#include <cvode/cvode.h>
#include <cvode/cvode_diag.h>
#include <cvode/cvode_ls.h>

#include "integrator/integrator_record.h"
#include "integrator/sundials_compat.h"

namespace cvode_classic {
namespace detail {
namespace {

// One value SUNDIALS reports through an output argument; 0 when it reports none.
template <typename T>
T value_of(int (*get)(void*, T*), void* mem) {
  T value = 0;
  get(mem, &value);
  return value;
}

// Evaluations of f made by the linear solver: difference-quotient Jacobians,
// Jacobian-vector products, the diagonal approximation.
long linear_solver_rhs_evaluations(const IntegratorRecord& record) {
  if (!record.linear_solver_attached) return 0;
  if (record.request.kind == LinearSolverKind::diag)
    return value_of(CVDiagGetNumRhsEvals, record.cvode);
  return value_of(CVodeGetNumLinRhsEvals, record.cvode);
}

}  // namespace

void write_general_statistics(const IntegratorRecord& record) {
  if (!record.iopt || !record.ropt) return;
  void* mem = record.cvode;
  long* iopt = record.iopt;
  double* ropt = record.ropt;
  iopt[NST] = value_of(CVodeGetNumSteps, mem);
  // The one evaluation at creation is the layer's own; SUNDIALS does not see it.
  iopt[NFE] = value_of(CVodeGetNumRhsEvals, mem) + linear_solver_rhs_evaluations(record) +
              record.nfe_by_callbacks + 1;
  iopt[NSETUPS] = value_of(CVodeGetNumLinSolvSetups, mem);
  iopt[NNI] = value_of(CVodeGetNumNonlinSolvIters, mem);
  iopt[NCFN] = value_of(CVodeGetNumNonlinSolvConvFails, mem);
  iopt[NETF] = value_of(CVodeGetNumErrTestFails, mem);
  iopt[QU] = value_of(CVodeGetLastOrder, mem);
  iopt[QCUR] = value_of(CVodeGetCurrentOrder, mem);
  long lenrw = 0, leniw = 0;
  compat::integrator_work_space(mem, &lenrw, &leniw);
  iopt[LENRW] = lenrw;
  iopt[LENIW] = leniw;

  ropt[HU] = value_of(CVodeGetLastStep, mem);
  ropt[HCUR] = value_of(CVodeGetCurrentStep, mem);
  ropt[TCUR] = value_of(CVodeGetCurrentTime, mem);
  ropt[TOLSF] = value_of(CVodeGetTolScaleFactor, mem);
}

void write_linear_solver_statistics(const IntegratorRecord& record) {
  if (!record.iopt || !record.linear_solver_attached) return;
  void* mem = record.cvode;
  long* iopt = record.iopt;
  long lrw = 0, liw = 0;
  switch (record.request.kind) {
    case LinearSolverKind::dense:
    case LinearSolverKind::band:
    case LinearSolverKind::klu:
      // The dense, band and KLU blocks share their positions.
      iopt[DENSE_NJE] = value_of(CVodeGetNumJacEvals, mem);
      compat::linear_solver_work_space(mem, &lrw, &liw);
      iopt[DENSE_LRW] = lrw;
      iopt[DENSE_LIW] = liw;
      break;
    case LinearSolverKind::diag:
      compat::diag_work_space(mem, &lrw, &liw);
      iopt[DIAG_LRW] = lrw;
      iopt[DIAG_LIW] = liw;
      break;
    case LinearSolverKind::spgmr:
    case LinearSolverKind::spbcgs:
    case LinearSolverKind::sptfqmr:
    case LinearSolverKind::spfgmr:
    case LinearSolverKind::pcg:
      // Every Krylov solver fills the SPGMR block.
      iopt[SPGMR_NPE] = value_of(CVodeGetNumPrecEvals, mem);
      iopt[SPGMR_NLI] = value_of(CVodeGetNumLinIters, mem);
      iopt[SPGMR_NPS] = value_of(CVodeGetNumPrecSolves, mem);
      iopt[SPGMR_NCFL] = value_of(CVodeGetNumLinConvFails, mem);
      compat::linear_solver_work_space(mem, &lrw, &liw);
      iopt[SPGMR_LRW] = lrw;
      iopt[SPGMR_LIW] = liw;
      break;
    case LinearSolverKind::none:
      break;
  }
}

}  // namespace detail
}  // namespace cvode_classic
