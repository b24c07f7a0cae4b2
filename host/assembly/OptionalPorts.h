// The solver's optional uses ports in a run: asking the solver for the
// features whose ports a run file connects (a sparse Jacobian, root
// functions, Jacobian-times-vector), and turning root finding on with the
// problem's root functions connected.
#pragma once

#include <string>

#include "framework/Framework.h"
#include "host/runfile/RunPlan.h"
#include "ports/CvodePort.h"

namespace host {

namespace messages {
// The solver instance
inline constexpr char kNoRootFinding[] =
    "the solver \"%s\" does not offer root finding (its ODESolver is no CvodeRootPort)";
inline constexpr char kDirectionsRefused[] = "the solver refused these directions";
inline constexpr char kNoEvents[] =
    "the solver \"%s\" does not offer events (its ODESolver is no CvodeEventPort)";
}  // namespace messages

// Before the connections are made: a connection to one of the solver's
// optional uses ports ("Sparse", "RootFunctions", "JacTimes", "BatchProblem") first asks the
// solver for the feature, which declares the port.
void declare_optional_ports(framework::Framework& framework, const RunPlan& plan);

// With events.roots: root finding on in the solver, then its "RootFunctions"
// connected to that port. False with a message pointing into the run file.
bool connect_root_functions(framework::Framework& framework, const RunPlan& plan,
                            const std::string& solver_instance, CvodePort* solver,
                            std::string& error);

}  // namespace host
