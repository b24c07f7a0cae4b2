// CVode and CVodeDky with the classic tasks and results.
#include <cmath>
#include <cstdio>
#include <exception>

#include <cvodes/cvodes.h>

#include "integrator/adjoint_record.h"
#include "integrator/classic_result.h"
#include "integrator/clone_reserve.h"
#include "integrator/cvode_classic.h"
#include "integrator/integrator_record.h"
#include "integrator/messages.h"
#include "integrator/statistics.h"
#include "integrator/sundials_context.h"
#include "integrator/trampolines.h"

namespace cvode_classic {
namespace {

using detail::IntegratorRecord;

int classic_task(int itask) {
  switch (itask) {
    case NORMAL:
    case NORMAL_TSTOP:
      return CV_NORMAL;
    case ONE_STEP:
    case ONE_STEP_TSTOP:
      return CV_ONE_STEP;
    default:
      return -1;  // SUNDIALS refuses it with its own message
  }
}

// SUNDIALS keeps a stop time until it reaches it, and has no call to clear it.
// Tasks without a stop time get one that lies at infinity in the direction of
// tout, where it never takes effect. False when SUNDIALS refused the stop time.
bool set_sundials_stop_time(IntegratorRecord& r, double tout, int itask) {
  if (is_stop_time_task(itask)) {
    // SUNDIALS' refusal names its "current t": the end of its last step,
    // which may lie past the time the last call returned (an output is
    // interpolated back from there). Say so in the layer's words instead.
    long steps = 0;
    sunrealtype now = 0.0, h = 0.0;
    CVodeGetNumSteps(r.cvode, &steps);
    CVodeGetCurrentTime(r.cvode, &now);
    CVodeGetCurrentStep(r.cvode, &h);
    if (steps > 0 && (r.stop_time - now) * h < 0.0) {
      char line[320];
      std::snprintf(line, sizeof line, messages::kStopTimeBehindTheSteps, r.stop_time, now);
      detail::write_line(detail::message_file(r), line);
      return false;
    }
    if (::CVodeSetStopTime(r.cvode, r.stop_time) != CV_SUCCESS) return false;
    r.sundials_stop_time_set = true;
  } else if (r.sundials_stop_time_set) {
    sunrealtype now = 0.0;
    CVodeGetCurrentTime(r.cvode, &now);
    const double far = tout >= now ? HUGE_VAL : -HUGE_VAL;
    ::CVodeSetStopTime(r.cvode, far);
    r.sundials_stop_time_set = false;
  }
  return true;
}

int classic_dky_result(int flag) {
  switch (flag) {
    case CV_SUCCESS:
      return OKAY;
    case CV_BAD_K:
      return BAD_K;
    case CV_BAD_T:
      return BAD_T;
    case CV_BAD_DKY:
      return BAD_DKY;
    default:
      return DKY_NO_MEM;
  }
}

// The first component of v that is not finite, from 0; -1 when all are.
long first_not_finite(N_Vector v) {
  const long n = N_VLength(v);
  const double* values = N_VData(v);
  for (long i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) return i;
  }
  return -1;
}

void write_not_finite(IntegratorRecord& r, const char* format, double reached, N_Vector v,
                      long at) {
  char line[320];
  std::snprintf(line, sizeof line, format, reached, at + 1, N_VData(v)[at]);
  detail::write_line(detail::message_file(r), line);
}

// After steps that failed, whether a value that is not finite is to blame: in
// the state reached, else in one evaluation of f there, made only now, so that
// the steps pay nothing for it. Over ranks f is not evaluated: it may exchange
// with other ranks, which need not all have come here.
void report_not_finite(IntegratorRecord& r, double reached, N_Vector y) {
  if (r.pending || y == nullptr) return;
  const long in_state = first_not_finite(y);
  if (in_state >= 0) {
    write_not_finite(r, messages::kStateNotFinite, reached, y, in_state);
    return;
  }
  if (r.f == nullptr || r.machEnv != nullptr) return;
  N_Vector ydot = ::N_VClone(y);
  if (ydot == nullptr) return;
  // An exception from f waits, as one from the steps' own calls does, for
  // the caller to receive it.
  try {
    r.f(r.N, reached, y, ydot, r.f_data);
  } catch (...) {
    r.pending = std::current_exception();
  }
  const long in_f = r.pending ? -1 : first_not_finite(ydot);
  if (in_f >= 0) write_not_finite(r, messages::kRhsNotFinite, reached, ydot, in_f);
  ::N_VDestroy(ydot);
}

}  // namespace

int CVode(void* cvode_mem, double tout, N_Vector yout, double* t, int itask) {
  IntegratorRecord* record = detail::record_of(cvode_mem, messages::kCVodeNullMem);
  if (!record) return CVODE_NO_MEM;
  IntegratorRecord& r = *record;
  detail::MessageScope scope(&r);
  r.failure_reported = false;
  int result;
  // SUNDIALS would write past a shorter output vector.
  if (yout && N_VLength(yout) != r.N) {
    detail::write_line(detail::message_file(r), messages::kCVodeYoutLength);
    result = ILL_INPUT;
  } else if (!std::isfinite(tout)) {
    // SUNDIALS would step towards it without end.
    detail::write_line(detail::message_file(r), messages::kCVodeToutNotFinite);
    result = ILL_INPUT;
  } else if (is_stop_time_task(itask) && !r.stop_time_given) {
    detail::write_line(detail::message_file(r), messages::kCVodeNoStopTime);
    result = ILL_INPUT;
  } else if (!set_sundials_stop_time(r, tout, itask)) {
    result = ILL_INPUT;  // behind the time reached: SUNDIALS has said so
  } else {
    sunrealtype reached = t ? *t : 0.0;
    // The first solve clones the matrix for its saved Jacobian: it takes the one made for it.
    detail::MatrixCloneScope saved(r.matrix, r.saved_jacobian);
    const int flag = detail::forward(r, tout, yout, t ? &reached : nullptr, classic_task(itask));
    // Reaching the stop time clears it in SUNDIALS.
    if (flag == CV_TSTOP_RETURN) r.sundials_stop_time_set = false;
    // A step taken after a restart has reset the linear solver's counters.
    if (r.linear_solver_counts_stale) {
      long steps = 0;
      CVodeGetNumSteps(r.cvode, &steps);
      r.linear_solver_counts_stale = steps == 0;
    }
    result = classic_result(flag);
    if (t) *t = reached;
    if (result == TOO_MUCH_WORK || result == ERR_FAILURE || result == CONV_FAILURE) {
      report_not_finite(r, reached, yout);
    }
  }
  detail::write_general_statistics(r);
  detail::write_linear_solver_statistics(r);
  detail::rethrow_pending(r);
  return result;
}

int CVodeDky(void* cvode_mem, double t, int k, N_Vector dky) {
  IntegratorRecord* record = detail::record_of(cvode_mem, messages::kDkyNullMem);
  if (!record) return DKY_NO_MEM;
  IntegratorRecord& r = *record;
  detail::MessageScope scope(&r);
  if (dky && N_VLength(dky) != r.N) {
    detail::write_line(detail::message_file(r), messages::kDkyLength);
    return BAD_DKY;
  }
  // SUNDIALS' range check lets a NaN through and interpolates NaN.
  if (!std::isfinite(t)) {
    detail::write_line(detail::message_file(r), messages::kDkyTNotFinite);
    return BAD_T;
  }
  return classic_dky_result(::CVodeGetDky(r.cvode, t, k, dky));
}

}  // namespace cvode_classic
