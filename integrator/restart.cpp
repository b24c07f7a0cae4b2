// Going on after an event: the integrator started again from a new state
// with its configuration kept, the directions of the root functions, and the
// sign constraints on the solution.
#include <cmath>
#include <memory>
#include <type_traits>

#include <cvodes/cvodes.h>

#include "integrator/cvode_classic.h"
#include "integrator/integrator_record.h"
#include "integrator/messages.h"
#include "integrator/statistics.h"
#include "integrator/sundials_context.h"

namespace cvode_classic {

using detail::IntegratorRecord;

int CVodeReInit(void* cvode_mem, double t0, N_Vector y0) {
  IntegratorRecord* record = detail::record_of(cvode_mem, messages::kReInitNullMem);
  if (!record) return CVODE_NO_MEM;
  IntegratorRecord& r = *record;
  detail::MessageScope scope(&r);
  FILE* to = detail::message_file(r);
  if (y0 == nullptr || N_VLength(y0) != r.N) {
    detail::write_line(to, messages::kReInitY0Length);
    return ILL_INPUT;
  }
  if (!std::isfinite(t0)) {
    detail::write_line(to, messages::kReInitTimeNotFinite);
    return ILL_INPUT;
  }
  // SUNDIALS' own check comes after its counters are reset; the values are
  // checked first so that a refusal leaves the integrator as it was.
  for (long i = 0; i < N_VLength(y0); ++i) {
    if (!std::isfinite(N_VData(y0)[i])) {
      detail::write_line(to, messages::kReInitY0NotFinite);
      return ILL_INPUT;
    }
  }
  if (::CVodeReInit(r.cvode, t0, y0) != CV_SUCCESS) return ILL_INPUT;
  // The counters start again, as after creation: the evaluation below counts
  // as the one at creation does, and the callbacks' own count starts at 0.
  r.nfe_by_callbacks = 0;
  // The step count starts again too, so the copy of the weights is stale.
  r.ewt_step = -1;
  // The linear solver's counters are reset by SUNDIALS at the next step only.
  r.linear_solver_counts_stale = true;
  std::unique_ptr<std::remove_pointer_t<N_Vector>, void (*)(N_Vector)> first_value(
      N_VNew(r.N, r.machEnv), N_VFree);
  if (!first_value) {
    detail::write_line(to, messages::kReInitNoMemory);
    return CVODE_NO_MEM;
  }
  // As at creation, the problem sees the new state once before the steps;
  // an exception leaves through here with the integrator restarted.
  r.f(r.N, t0, y0, first_value.get(), r.f_data);
  detail::write_general_statistics(r);
  return SUCCESS;
}

int CVodeSetRootDirection(void* cvode_mem, const int* rootdir) {
  IntegratorRecord* record = detail::record_of(cvode_mem, messages::kRootDirectionNullMem);
  if (!record) return CVODE_NO_MEM;
  IntegratorRecord& r = *record;
  detail::MessageScope scope(&r);
  FILE* to = detail::message_file(r);
  if (r.nrtfn == 0) {
    detail::write_line(to, messages::kRootDirectionNoRoots);
    return ILL_INPUT;
  }
  if (rootdir == nullptr) {
    detail::write_line(to, messages::kRootDirectionNull);
    return ILL_INPUT;
  }
  for (int i = 0; i < r.nrtfn; ++i) {
    if (rootdir[i] < -1 || rootdir[i] > 1) {
      detail::write_line(to, messages::kRootDirectionBad);
      return ILL_INPUT;
    }
  }
  // SUNDIALS copies the directions; it takes any sign for rising or falling.
  ::CVodeSetRootDirection(r.cvode, const_cast<int*>(rootdir));
  return SUCCESS;
}

int CVodeSetConstraints(void* cvode_mem, N_Vector constraints) {
  IntegratorRecord* record = detail::record_of(cvode_mem, messages::kConstraintsNullMem);
  if (!record) return CVODE_NO_MEM;
  IntegratorRecord& r = *record;
  detail::MessageScope scope(&r);
  FILE* to = detail::message_file(r);
  if (constraints == nullptr) {
    ::CVodeSetConstraints(r.cvode, nullptr);
    return SUCCESS;
  }
  if (N_VLength(constraints) != r.N) {
    detail::write_line(to, messages::kConstraintsLength);
    return ILL_INPUT;
  }
  for (long i = 0; i < N_VLength(constraints); ++i) {
    const double c = N_VData(constraints)[i];
    if (c != 0.0 && c != 1.0 && c != -1.0 && c != 2.0 && c != -2.0) {
      detail::write_line(to, messages::kConstraintsBadCode);
      return ILL_INPUT;
    }
  }
  // SUNDIALS would refuse a vector of zeros; here it means none, as null does.
  const bool none = ::N_VMaxNorm(constraints) == 0.0;
  // SUNDIALS copies the vector, with the vector's own operations.
  return ::CVodeSetConstraints(r.cvode, none ? nullptr : constraints) == CV_SUCCESS ? SUCCESS
                                                                                    : ILL_INPUT;
}

}  // namespace cvode_classic
