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

// %d, %d: the directions given and the root functions the problem has.
inline constexpr char kRootDirectionsCountAtSetup[] =
    "%d root directions are given for %d root functions: the solver was not set up.";

// restart's refusal, on standard error, when the setup integrates
// sensitivities or keeps checkpoints: a new state would leave them behind.
inline constexpr char kRestartWithSensitivities[] =
    "restart: sensitivities or checkpoints do not carry over to a new state; set up again: "
    "nothing was changed.";

// %d, %d: the entries of the store's "constraints" and N.
inline constexpr char kConstraintsLength[] =
    "The constraints array has %d entries for N = %d: the solver was not set up.";

// set_root_directions' refusals, on standard error; nothing is changed.
inline constexpr char kRootDirectionsBad[] =
    "Root directions are -1 (falling), 0 (both) or 1 (rising), one per root function: nothing "
    "was changed.";
// %d, %d: the directions given and the root functions of the integrator set up.
inline constexpr char kRootDirectionsCount[] =
    "%d root directions are given for %d root functions: nothing was changed.";

// %ld: the entries the problem's sparse pattern counts.
inline constexpr char kNoPatternMemory[] =
    "Cannot have memory for a sparse pattern of nnz = %ld entries: the solver was not set up.";

// Distributed runs (distribution.cpp), on standard error, from rank 0 only.
inline constexpr char kBuiltWithoutMpi[] =
    "This solver was built without MPI: it cannot spread its state over MPI ranks.";
inline constexpr char kNoMpiLibrary[] =
    "Cannot load libhalvane_mpi.so, the solver's MPI library: the solver was not set up.";
inline constexpr char kNoMpiService[] =
    "No MpiServicePort is connected to \"MPIService\": the solver was not set up.";
// %s: the key; %g, %g: the lowest and the highest value among the ranks.
inline constexpr char kRanksDisagree[] =
    "The ranks disagree on \"%s\" (%g on one, %g on another): the solver was not set up.";
// %d: the lowest rank concerned.
inline constexpr char kRankWithoutEquations[] =
    "Rank %d has N below 1; every rank needs at least one equation: the solver was not set up.";
// %d: the lowest rank concerned.
inline constexpr char kRankWithoutValues[] =
    "Rank %d gave no initial values (a null pointer): the solver was not set up.";
// %s: the linear solver's word.
inline constexpr char kNotDistributed[] =
    "%s works on the whole matrix on one rank and cannot take a state spread over MPI ranks: "
    "the solver was not set up.";
inline constexpr char kNoParallelEnvironment[] =
    "Cannot create the parallel environment: the solver was not set up.";

// Forward sensitivities (forward_sensitivities.cpp), on standard error.
inline constexpr char kSensitivityPortMissing[] =
    "Sensitivities are on, but no SensitivityPort is connected to \"Sensitivities\": "
    "the solver was not set up.";
// %d, %d: the corrector and the error control asked for.
inline constexpr char kSensitivityChoice[] =
    "use_sensitivities(%d, %d) refused: the corrector is 0 (off), 1 (simultaneous) or "
    "2 (staggered), the error control 0 or 1; nothing was changed.";
// %d: the values given; %d: Ns * N; %d, %d: Ns and N.
inline constexpr char kInitialSensitivitiesLength[] =
    "%d initial sensitivities given where %d are needed (%d parameters of %d equations): "
    "the solver was not set up.";
// %d: the index; %d: the problem's parameters.
inline constexpr char kSensitivityIndex[] =
    "Sensitivity parameter %d is not one of the problem's %d: the solver was not set up.";
inline constexpr char kSensitivityMemory[] =
    "Cannot have memory for the sensitivities: the solver was not set up.";

// Adjoint sensitivities (adjoint_sensitivities.cpp), on standard error.
inline constexpr char kAdjointPortMissing[] =
    "Adjoint sensitivities are on, but no AdjointPort is connected to \"Adjoint\": "
    "the solver was not set up.";
// %d, %g, %g: the steps and tolerances asked for.
inline constexpr char kAdjointChoice[] =
    "use_adjoint(%d, %g, %g) refused: steps between checkpoints are at least 1 (0: off), "
    "the tolerances positive; nothing was changed.";
inline constexpr char kAdjointNotOn[] =
    "solve_adjoint: adjoint sensitivities were not on at setup (use_adjoint before setup).";
// %d, %d: the values given and N.
inline constexpr char kAdjointFinalLength[] =
    "solve_adjoint: %d final values given for %d equations; nothing was integrated.";
inline constexpr char kAdjointMemory[] =
    "solve_adjoint: cannot have memory for the adjoint vectors; nothing was integrated.";

}  // namespace messages
}  // namespace component
