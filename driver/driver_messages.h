// Lines setup writes on standard error when it refuses to create an integrator.
// Each is a printf format of one line, without its newline.
#pragma once

namespace component {
namespace messages {
inline constexpr char kNullInitialValues[] =
    "No initial values given (a null pointer): the solver was not set up.";
// %d: the number of equations.
inline constexpr char kVectorsNotCreated[] =
    "Cannot create the state vectors for N = %d: the solver was not set up.";
// %d: the code stored under "LinearSolver".
inline constexpr char kUnknownLinearSolver[] =
    "Linear solver code %d is not one of 0 DENSE, 1 BAND, 2 DIAG, 3 SPGMR: "
    "the solver was not set up.";
}  // namespace messages
}  // namespace component
