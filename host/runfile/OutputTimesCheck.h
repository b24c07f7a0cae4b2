// The output times, checked against the start of the integration before
// anything is integrated: they must move strictly away from it, all in one
// direction, forward or backward. An integrator asked to turn back reaches
// earlier times only by a failure, or, past its start, by integrating the
// other way and printing rows that look right and are not.
#pragma once

#include <string>

#include "host/runfile/RunPlan.h"

namespace host {

// start: where the integration begins, in the caller's time (t0, plus
// window_start with a window). False, with the file, line and key.
bool check_output_times(const RunPlan& plan, double start, std::string& error);

}  // namespace host
