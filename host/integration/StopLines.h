// The lines that say where an integration stopped short of its output time:
// at a root of the problem's root functions, or at the stop time.
#pragma once

#include <cstdio>

#include "ports/CvodePort.h"

namespace host {

namespace messages {
// The time, then one " g<i> rising" or " g<i> falling" per function with a root
inline constexpr char kRootFound[] = "root at t = %.4e:";
inline constexpr char kRootRising[] = " g%d rising";
inline constexpr char kRootFalling[] = " g%d falling";
// The time
inline constexpr char kStopTimeReached[] = "stopped at the stop time t = %.4e";
}  // namespace messages

// The line of a root return, at t in the caller's time.
void print_root(FILE* out, CvodePort* solver, double t);

// The line of a return at the stop time, at t in the caller's time.
void print_stop_time(FILE* out, double t);

}  // namespace host
