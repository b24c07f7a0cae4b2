// Root functions and the stop time, in the manner of the classic optional calls.
#include <cmath>

#include <cvodes/cvodes.h>

#include "integrator/cvode_classic.h"
#include "integrator/integrator_record.h"
#include "integrator/messages.h"
#include "integrator/sundials_context.h"
#include "integrator/trampolines.h"

namespace cvode_classic {

using detail::IntegratorRecord;

int CVodeRootInit(void* cvode_mem, int nrtfn, CVRootFn g, void* g_data) {
  IntegratorRecord* record = detail::record_of(cvode_mem, messages::kRootInitNullMem);
  if (!record) return CVODE_NO_MEM;
  IntegratorRecord& r = *record;
  detail::MessageScope scope(&r);
  FILE* to = detail::message_file(r);
  // SUNDIALS would take a negative count for none.
  if (nrtfn < 0) {
    detail::write_line(to, messages::kRootInitBadNrtfn);
    return ILL_INPUT;
  }
  if (nrtfn > 0 && g == nullptr) {
    detail::write_line(to, messages::kRootInitNullG);
    return ILL_INPUT;
  }
  const int flag = ::CVodeRootInit(r.cvode, nrtfn, nrtfn > 0 ? detail::root_trampoline : nullptr);
  if (flag != CV_SUCCESS) {
    detail::write_line(to, messages::kRootInitNoMemory);
    r.g = nullptr;
    r.g_data = nullptr;
    r.nrtfn = 0;
    return CVODE_NO_MEM;
  }
  r.g = nrtfn > 0 ? g : nullptr;
  r.g_data = nrtfn > 0 ? g_data : nullptr;
  r.nrtfn = nrtfn;
  return SUCCESS;
}

int CVodeGetRootInfo(void* cvode_mem, int* rootsfound) {
  IntegratorRecord* record = detail::record_of(cvode_mem, messages::kRootInfoNullMem);
  if (!record) return CVODE_NO_MEM;
  IntegratorRecord& r = *record;
  if (r.nrtfn == 0) {
    detail::write_line(detail::message_file(r), messages::kRootInfoNoRoots);
    return ILL_INPUT;
  }
  if (rootsfound == nullptr) {
    detail::write_line(detail::message_file(r), messages::kRootInfoNull);
    return ILL_INPUT;
  }
  ::CVodeGetRootInfo(r.cvode, rootsfound);
  return SUCCESS;
}

int CVodeGetNumGEvals(void* cvode_mem, long* ngevals) {
  IntegratorRecord* record = detail::record_of(cvode_mem, messages::kNumGEvalsNullMem);
  if (!record) return CVODE_NO_MEM;
  long count = 0;
  if (record->nrtfn > 0) ::CVodeGetNumGEvals(record->cvode, &count);
  if (ngevals) *ngevals = count;
  return SUCCESS;
}

int CVodeSetStopTime(void* cvode_mem, double tstop) {
  IntegratorRecord* record = detail::record_of(cvode_mem, messages::kStopTimeNullMem);
  if (!record) return CVODE_NO_MEM;
  IntegratorRecord& r = *record;
  if (!std::isfinite(tstop)) {
    detail::write_line(detail::message_file(r), messages::kStopTimeNotFinite);
    return ILL_INPUT;
  }
  // Handed to SUNDIALS by the next CVode with a task that uses it, which also
  // checks it against the time reached.
  r.stop_time = tstop;
  r.stop_time_given = true;
  return SUCCESS;
}

}  // namespace cvode_classic
