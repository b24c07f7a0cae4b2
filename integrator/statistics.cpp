// The option arrays' statistics, at the classic positions.
#include "integrator/statistics.h"

#include <cvodes/cvodes.h>

#include "integrator/integrator_record.h"
#include "integrator/linear_solver_kinds.h"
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
  if (!record.linear_solver_attached || record.linear_solver_counts_stale) return 0;
  return value_of(record.request.kind->rhs_evaluations, record.cvode);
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
  if (!record.iopt || !record.linear_solver_attached || record.linear_solver_counts_stale) return;
  void* mem = record.cvode;
  long* iopt = record.iopt;
  const StatisticsSource& block = record.request.kind->statistics;
  const StatisticsPositions& at = *block.positions;
  const int counters = at.count - 2;
  for (int i = 0; i < counters; ++i) iopt[at.position[i]] = value_of(block.getters[i], mem);
  long lrw = 0, liw = 0;
  block.work_space(mem, &lrw, &liw);
  iopt[at.position[counters]] = lrw;
  iopt[at.position[counters + 1]] = liw;
}

}  // namespace detail
}  // namespace cvode_classic
