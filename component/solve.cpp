// Integration calls and the derivative of the interpolating polynomial.
#include "bridge/start_time.h"
#include "component/Halvane.h"

// A window that starts at 0: the offset is reset and tout - 0.0 is tout.
int Halvane::solve(double tout) { return Halvane::solve(0.0, tout); }

int Halvane::solve(double t_start, double t_end) {
  if (unusable) return UNUSABLE;
  // The port sees the caller's time; the integrator runs on its own axis from "t0".
  start_time = t_start;
  const int itask = prop->getProp("itask");
  int result = 0;
  if (cvode_mem != nullptr && cvode_classic::is_stop_time_task(itask)) {
    // Like the port's times, the stop time is in the caller's time.
    double tstop = 0.0;
    prop->getProp("tstop", tstop);
    result = cvode_classic::CVodeSetStopTime(cvode_mem, tstop - t_start);
  }
  if (result == 0) result = cvode_classic::CVode(cvode_mem, t_end - t_start, y, &t, itask);
  note_roots(result);
  // A stop time or a root reached is a success.
  if (result < 0) PrintErrorStats();
  return result;
}

int Halvane::D_k(double t_k, int k) {
  if (dky == nullptr) dky = cvode_classic::N_VNew(prop->getProp("N"), machEnv);
  return cvode_classic::CVodeDky(cvode_mem, t_k, k, dky);
}
