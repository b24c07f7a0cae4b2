// The solver's optional uses ports in a run: asking the solver for the
// features whose ports a run file connects (a sparse Jacobian, root
// functions, Jacobian-times-vector), and turning root finding on with the
// problem's root functions connected.
#pragma once

#include <string>
#include <vector>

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
// The solver instance
inline constexpr char kNoSensitivities[] =
    "the solver \"%s\" does not offer sensitivities (its ODESolver is no CvodeSensitivityPort)";
// instance.port
inline constexpr char kNoSensitivityPort[] = "\"%s\" is no SensitivityPort";
// the name given, the problem's parameters ("k1, k2, k3")
inline constexpr char kUnknownParameter[] = "\"%s\" is not one of the problem's parameters (%s)";
inline constexpr char kSensitivitiesOnRanks[] =
    "sensitivities are not available for a state spread over MPI ranks";
inline constexpr char kSensitivitiesInEnsemble[] = "sensitivities are not available in an ensemble";
inline constexpr char kSensitivitiesWithActions[] =
    "sensitivities do not carry over to the new state of an event: leave out [[events.action]] "
    "or [sensitivity]";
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

// With [sensitivity]: sensitivities on in the solver, its "Sensitivities"
// connected to sensitivity.port, and the parameters chosen by name; `names`
// gets the chosen parameters' names in the solver's order. False with a
// message pointing into the run file.
bool connect_sensitivities(framework::Framework& framework, const RunPlan& plan,
                           const std::string& solver_instance, CvodePort* solver,
                           std::vector<std::string>& names, std::string& error);

}  // namespace host
