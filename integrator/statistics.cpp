// The option arrays' statistics, at the classic positions.
#include "integrator/statistics.h"

#include <cvode/cvode.h>
#include <cvode/cvode_diag.h>
#include <cvode/cvode_ls.h>

#include "integrator/integrator_record.h"

namespace cvode_classic {
namespace detail {
namespace {

// Evaluations of f made by the linear solver: difference-quotient Jacobians,
// Jacobian-vector products, the diagonal approximation.
long linear_solver_rhs_evaluations(const IntegratorRecord& record) {
  long evaluations = 0;
  if (!record.linear_solver_attached) return 0;
  if (record.request.kind == LinearSolverKind::diag) {
    CVDiagGetNumRhsEvals(record.cvode, &evaluations);
  } else {
    CVodeGetNumLinRhsEvals(record.cvode, &evaluations);
  }
  return evaluations;
}

}  // namespace

void write_general_statistics(const IntegratorRecord& record) {
  if (!record.iopt || !record.ropt) return;
  void* mem = record.cvode;
  long* iopt = record.iopt;
  double* ropt = record.ropt;
  long value = 0;
  CVodeGetNumSteps(mem, &value);
  iopt[NST] = value;
  value = 0;
  CVodeGetNumRhsEvals(mem, &value);
  // The one evaluation at creation is the layer's own; SUNDIALS does not see it.
  iopt[NFE] = value + linear_solver_rhs_evaluations(record) + record.nfe_by_callbacks + 1;
  value = 0;
  CVodeGetNumLinSolvSetups(mem, &value);
  iopt[NSETUPS] = value;
  value = 0;
  CVodeGetNumNonlinSolvIters(mem, &value);
  iopt[NNI] = value;
  value = 0;
  CVodeGetNumNonlinSolvConvFails(mem, &value);
  iopt[NCFN] = value;
  value = 0;
  CVodeGetNumErrTestFails(mem, &value);
  iopt[NETF] = value;
  int order = 0;
  CVodeGetLastOrder(mem, &order);
  iopt[QU] = order;
  order = 0;
  CVodeGetCurrentOrder(mem, &order);
  iopt[QCUR] = order;
  long lenrw = 0, leniw = 0;
  CVodeGetWorkSpace(mem, &lenrw, &leniw);
  iopt[LENRW] = lenrw;
  iopt[LENIW] = leniw;

  sunrealtype real = 0.0;
  CVodeGetLastStep(mem, &real);
  ropt[HU] = real;
  real = 0.0;
  CVodeGetCurrentStep(mem, &real);
  ropt[HCUR] = real;
  real = 0.0;
  CVodeGetCurrentTime(mem, &real);
  ropt[TCUR] = real;
  real = 0.0;
  CVodeGetTolScaleFactor(mem, &real);
  ropt[TOLSF] = real;
}

void write_linear_solver_statistics(const IntegratorRecord& record) {
  if (!record.iopt || !record.linear_solver_attached) return;
  void* mem = record.cvode;
  long* iopt = record.iopt;
  long lrw = 0, liw = 0;
  switch (record.request.kind) {
    case LinearSolverKind::dense:
    case LinearSolverKind::band: {
      long nje = 0;
      CVodeGetNumJacEvals(mem, &nje);
      CVodeGetLinWorkSpace(mem, &lrw, &liw);
      // The dense and band blocks share their positions.
      iopt[DENSE_NJE] = nje;
      iopt[DENSE_LRW] = lrw;
      iopt[DENSE_LIW] = liw;
      break;
    }
    case LinearSolverKind::diag:
      CVDiagGetWorkSpace(mem, &lrw, &liw);
      iopt[DIAG_LRW] = lrw;
      iopt[DIAG_LIW] = liw;
      break;
    case LinearSolverKind::spgmr: {
      long npe = 0, nli = 0, nps = 0, ncfl = 0;
      CVodeGetNumPrecEvals(mem, &npe);
      CVodeGetNumLinIters(mem, &nli);
      CVodeGetNumPrecSolves(mem, &nps);
      CVodeGetNumLinConvFails(mem, &ncfl);
      CVodeGetLinWorkSpace(mem, &lrw, &liw);
      iopt[SPGMR_NPE] = npe;
      iopt[SPGMR_NLI] = nli;
      iopt[SPGMR_NPS] = nps;
      iopt[SPGMR_NCFL] = ncfl;
      iopt[SPGMR_LRW] = lrw;
      iopt[SPGMR_LIW] = liw;
      break;
    }
    case LinearSolverKind::none:
      break;
  }
}

}  // namespace detail
}  // namespace cvode_classic
