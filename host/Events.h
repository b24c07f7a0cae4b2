// Roots, stop times and optional ports in a run: asking the solver for the
// features whose uses ports a run file connects, turning root finding on and
// connecting the problem's root functions, and the lines that report where
// the integration stopped.
#pragma once

#include <cstdio>
#include <string>

#include "framework/Framework.h"
#include "host/RunPlan.h"
#include "ports/CvodePort.h"

namespace host {

namespace messages {
// The solver instance
inline constexpr char kNoRootFinding[] =
    "the solver \"%s\" does not offer root finding (its ODESolver is no CvodeRootPort)";
// The time, then one " g<i> rising" or " g<i> falling" per function with a root
inline constexpr char kRootFound[] = "root at t = %.4e:";
inline constexpr char kRootRising[] = " g%d rising";
inline constexpr char kRootFalling[] = " g%d falling";
// The time
inline constexpr char kStopTimeReached[] = "stopped at the stop time t = %.4e";
}  // namespace messages

// Before the connections are made: a connection to one of the solver's
// optional uses ports ("Sparse", "RootFunctions", "JacTimes") first asks the
// solver for the feature, which declares the port.
void declare_optional_ports(framework::Framework& framework, const RunPlan& plan);

// With events.roots: root finding on in the solver, then its "RootFunctions"
// connected to that port. False with a message pointing into the run file.
bool connect_root_functions(framework::Framework& framework, const RunPlan& plan,
                            const std::string& solver_instance, CvodePort* solver,
                            std::string& error);

// The line of a root return, at t in the caller's time.
void print_root(FILE* out, CvodePort* solver, double t);

// The line of a return at the stop time, at t in the caller's time.
void print_stop_time(FILE* out, double t);

}  // namespace host
