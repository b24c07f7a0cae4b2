// SUNDIALS callbacks that call the classic ones. Each takes the layer's record
// as user data, supplies the classic arguments SUNDIALS does not pass, and
// keeps exceptions from crossing SUNDIALS' C frames: it stores the exception in
// the record and returns an unrecoverable failure (-1).
#pragma once

#include <sundials/sundials_matrix.h>
#include <sundials/sundials_nvector.h>
#include <sundials/sundials_types.h>

#include "integrator/integrator_record.h"

namespace cvode_classic {
namespace detail {

constexpr int kUnrecoverable = -1;

// Runs a classic callback; an exception is kept for the layer to rethrow.
template <typename Call>
int guarded(IntegratorRecord& record, Call call) {
  // After a first exception the integration is being abandoned: call nothing more.
  if (record.pending) return kUnrecoverable;
  try {
    return call();
  } catch (...) {
    record.pending = std::current_exception();
    return kUnrecoverable;
  }
}

int rhs_trampoline(sunrealtype t, N_Vector y, N_Vector ydot, void* record);
int dense_jacobian_trampoline(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix J, void* record,
                              N_Vector tmp1, N_Vector tmp2, N_Vector tmp3);
int band_jacobian_trampoline(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix J, void* record,
                             N_Vector tmp1, N_Vector tmp2, N_Vector tmp3);
int sparse_jacobian_trampoline(sunrealtype t, N_Vector y, N_Vector fy, SUNMatrix J, void* record,
                               N_Vector tmp1, N_Vector tmp2, N_Vector tmp3);
int precond_setup_trampoline(sunrealtype t, N_Vector y, N_Vector fy, sunbooleantype jok,
                             sunbooleantype* jcurPtr, sunrealtype gamma, void* record);
int precond_solve_trampoline(sunrealtype t, N_Vector y, N_Vector fy, N_Vector r, N_Vector z,
                             sunrealtype gamma, sunrealtype delta, int lr, void* record);
int jac_times_trampoline(N_Vector v, N_Vector Jv, sunrealtype t, N_Vector y, N_Vector fy,
                         void* record, N_Vector tmp);
// Also checks that every value is a number.
int root_trampoline(sunrealtype t, N_Vector y, sunrealtype* gout, void* record);

// Rethrows the exception a callback stored, clearing it; nothing when there is none.
void rethrow_pending(IntegratorRecord& record);

}  // namespace detail
}  // namespace cvode_classic
