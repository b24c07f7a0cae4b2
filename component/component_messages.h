// Every line the component writes on its own account. The store, the views
// and the integrator layer keep their own lines in their folders.
#pragma once

namespace component {
namespace messages {

// On standard output, before the process aborts.
inline constexpr char kNullServices[] =
    "Got a NULL instead of a ::neo::gov::cca::Services pointer, aborting";

// Setup's refusals, on standard error; each a printf format of one line,
// without its newline.
inline constexpr char kNullInitialValues[] =
    "No initial values given (a null pointer): the solver was not set up.";
// %d: the number of equations.
inline constexpr char kVectorsNotCreated[] =
    "Cannot create the state vectors for N = %d: the solver was not set up.";
// %d: the code stored under "LinearSolver"; %s: every code with its word, as
// the linear-solver table lists them ("0 DENSE, 1 BAND, ...").
inline constexpr char kUnknownLinearSolver[] =
    "Linear solver code %d is not one of %s: the solver was not set up.";
// On standard error, when setup refuses.
inline constexpr char kRootPortMissing[] =
    "Root finding is on, but no RootPort is connected to \"RootFunctions\": "
    "the solver was not set up.";
inline constexpr char kJacTimesPortMissing[] =
    "The problem's Jacobian-times-vector is asked for, but no JacTimesPort is connected to "
    "\"JacTimes\": the solver was not set up.";
// %d, %s: the code and word of the linear solver.
inline constexpr char kSparsePortNotDeclared[] =
    "Linear solver %d %s needs use_sparse_jacobian() before setup, to declare its port "
    "\"Sparse\": the solver was not set up.";

}  // namespace messages
}  // namespace component
