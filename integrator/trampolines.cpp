// The callback trampolines. They run thousands of times per integration, so
// none allocates, and the error weights are copied at most once per step.
#include "integrator/trampolines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include <cvodes/cvodes.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "integrator/integrator_record.h"
#include "integrator/messages.h"
#include "integrator/parallel_vectors.h"

namespace cvode_classic {
namespace detail {
namespace {

IntegratorRecord& as_record(void* record) { return *static_cast<IntegratorRecord*>(record); }

// The weights change only between steps: copy them when the step count moved.
N_Vector current_error_weights(IntegratorRecord& record) {
  long steps = 0;
  CVodeGetNumSteps(record.cvode, &steps);
  if (steps != record.ewt_step) {
    CVodeGetErrWeights(record.cvode, record.ewt);
    record.ewt_step = steps;
  }
  return record.ewt;
}

double current_step(const IntegratorRecord& record) {
  sunrealtype h = 0.0;
  CVodeGetCurrentStep(record.cvode, &h);
  return h;
}

}  // namespace

int rhs_trampoline(sunrealtype t, N_Vector y, N_Vector ydot, void* data) {
  IntegratorRecord& record = as_record(data);
  return guarded(record, [&] {
    record.f(record.N, t, y, ydot, record.f_data);
    return 0;
  });
}

int dense_jacobian_trampoline(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix J, void* data,
                              N_Vector tmp1, N_Vector tmp2, N_Vector tmp3) {
  IntegratorRecord& record = as_record(data);
  return guarded(record, [&] {
    record.dense.size = static_cast<long>(SUNDenseMatrix_Columns(J));
    record.dense.data = SUNDenseMatrix_Cols(J);
    record.request.dense_jac(record.N, &record.dense, record.f, record.f_data, t, y, fy,
                             current_error_weights(record), current_step(record), SUN_UNIT_ROUNDOFF,
                             record.request.jac_data, &record.nfe_by_callbacks, tmp1, tmp2, tmp3);
    return 0;
  });
}

int band_jacobian_trampoline(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix J, void* data,
                             N_Vector tmp1, N_Vector tmp2, N_Vector tmp3) {
  IntegratorRecord& record = as_record(data);
  return guarded(record, [&] {
    const LinearSolverRequest& q = record.request;
    q.band_jac(record.N, q.mupper, q.mlower, J, record.f, record.f_data, t, y, fy,
               current_error_weights(record), current_step(record), SUN_UNIT_ROUNDOFF, q.jac_data,
               &record.nfe_by_callbacks, tmp1, tmp2, tmp3);
    return 0;
  });
}

int sparse_jacobian_trampoline(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix J, void* data,
                               N_Vector, N_Vector, N_Vector) {
  IntegratorRecord& record = as_record(data);
  return guarded(record, [&] {
    // SUNDIALS zeroes the pattern with the values: the pattern given once goes back in.
    const auto& rows = record.sparse_row_starts;
    const auto& columns = record.sparse_columns;
    std::copy(rows.begin(), rows.end(), SM_INDEXPTRS_S(J));
    std::copy(columns.begin(), columns.end(), SM_INDEXVALS_S(J));
    record.request.sparse_jac(record.N, J, t, y, fy, current_error_weights(record),
                              current_step(record), record.request.jac_data);
    // A changed pattern would have KLU and SUNDIALS read and write outside
    // the matrix: it is put back, and the integration stops.
    if (!std::equal(rows.begin(), rows.end(), SM_INDEXPTRS_S(J)) ||
        !std::equal(columns.begin(), columns.end(), SM_INDEXVALS_S(J))) {
      std::copy(rows.begin(), rows.end(), SM_INDEXPTRS_S(J));
      std::copy(columns.begin(), columns.end(), SM_INDEXVALS_S(J));
      write_line(message_file(record), messages::kKluPatternChanged);
      record.failure_reported = true;
      return kUnrecoverable;
    }
    return 0;
  });
}

int precond_setup_trampoline(sunrealtype t, N_Vector y, N_Vector fy, sunbooleantype jok,
                             sunbooleantype* jcurPtr, sunrealtype gamma, void* data) {
  IntegratorRecord& record = as_record(data);
  // Over several ranks a failure on one must stop them all.
  return agreed_result(record.machEnv, guarded(record, [&] {
                         return record.request.precond(
                             record.N, t, y, fy, jok, jcurPtr, gamma, current_error_weights(record),
                             current_step(record), SUN_UNIT_ROUNDOFF, &record.nfe_by_callbacks,
                             record.request.jac_data, record.vtemp1, record.vtemp2, record.vtemp3);
                       }));
}

int precond_solve_trampoline(sunrealtype t, N_Vector y, N_Vector fy, N_Vector r, N_Vector z,
                             sunrealtype gamma, sunrealtype delta, int lr, void* data) {
  IntegratorRecord& record = as_record(data);
  return agreed_result(record.machEnv, guarded(record, [&] {
                         return record.request.psolve(record.N, t, y, fy, record.vtemp1, gamma,
                                                      current_error_weights(record), delta,
                                                      &record.nfe_by_callbacks, r, lr,
                                                      record.request.jac_data, z);
                       }));
}

int jac_times_trampoline(N_Vector v, N_Vector Jv, sunrealtype t, N_Vector y, N_Vector fy,
                         void* data, N_Vector tmp) {
  IntegratorRecord& record = as_record(data);
  return guarded(record,
                 [&] { return record.jtimes(record.N, v, Jv, t, y, fy, record.jtimes_data, tmp); });
}

int root_trampoline(sunrealtype t, N_Vector y, sunrealtype* gout, void* data) {
  IntegratorRecord& record = as_record(data);
  return guarded(record, [&] {
    const int result = record.g(record.N, record.nrtfn, t, y, gout, record.g_data);
    if (result != 0) return result;
    for (int i = 0; i < record.nrtfn; ++i) {
      // SUNDIALS would look for sign changes of a NaN and find none, or one anywhere.
      if (std::isnan(gout[i])) {
        char line[160];
        std::snprintf(line, sizeof line, messages::kRootNotANumber, i + 1, static_cast<double>(t));
        write_line(message_file(record), line);
        record.failure_reported = true;
        return kUnrecoverable;
      }
    }
    return 0;
  });
}

void rethrow_pending(IntegratorRecord& record) {
  if (!record.pending) return;
  std::exception_ptr pending = record.pending;
  record.pending = nullptr;
  std::rethrow_exception(pending);
}

}  // namespace detail
}  // namespace cvode_classic
