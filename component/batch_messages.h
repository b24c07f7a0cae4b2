// The lines of batches of cells (CvodeBatchPort), on standard error; each a
// printf format of one line, without its newline.
#pragma once

namespace component {
namespace messages {

inline constexpr char kBatchProblemMissing[] =
    "batch_setup: no BatchProblemPort is connected to \"BatchProblem\": the batch was not set up.";
// %d, %d: the cells and N asked for.
inline constexpr char kBatchBadSize[] =
    "batch_setup: %d cells of %d equations: both must be 1 or more; the batch was not set up.";
// %s: the linear solver's word.
inline constexpr char kBatchLinearSolver[] =
    "batch_setup: the linear solver %s does not work on a batch (DENSE or KLU): the batch was "
    "not set up.";
inline constexpr char kBatchSettings[] =
    "batch_setup: the store holds a rejected setting (lmm, LinearAlgebra, reltol or abstol): the "
    "batch was not set up.";
inline constexpr char kBatchThreads[] =
    "batch_setup: BatchThreads must be 0 or more: the batch was not set up.";
// %ld: what sparse_nnz gave; %d: N.
inline constexpr char kBatchNoSparse[] =
    "batch_setup: KLU needs the problem's sparse Jacobian, and sparse_nnz gave %ld (1 to N * N "
    "for N = %d): the batch was not set up.";
inline constexpr char kBatchLapack[] =
    "batch_setup: LAPACK cannot be loaded from %s: the batch was not set up.";
// %d, %d: cells and threads.
inline constexpr char kBatchNoMemory[] =
    "batch_setup: the integrators for %d cells on %d threads cannot be had: the batch was not "
    "set up.";
inline constexpr char kBatchNotSetUp[] = "advance: no batch is set up.";
inline constexpr char kBatchNullState[] = "advance: the cells' state is a null pointer.";
// %g, %g: t and dt.
inline constexpr char kBatchBadStep[] =
    "advance: t = %g and dt = %g: both must be finite, and dt positive.";

}  // namespace messages
}  // namespace component
