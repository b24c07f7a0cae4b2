// The host's lines about ensemble runs; printf formats, like messages.h.
#pragma once

namespace host {
namespace messages {

inline constexpr char kEnsembleNeedsSetup[] =
    "needs \"host.ProblemSetup\" connected to the problem, which takes each cell's number";
// cell
inline constexpr char kEnsembleCellRejected[] = "the problem does not take entry \"cell\" = %ld";
// cell, result
inline constexpr char kEnsembleSetupFailed[] = "cell %ld: setup returned %d";
// cell, result, the reason the integrator wrote
inline constexpr char kEnsembleSetupFailedWhy[] = "cell %ld: setup returned %d: %s";
// cell, time, the result named (integration/ResultNames.h)
inline constexpr char kEnsembleSolveFailed[] = "cell %ld: solve to t = %g: %s";
// cell, window start, time, the result named
inline constexpr char kEnsembleWindowSolveFailed[] = "cell %ld: solve over [%g, %g]: %s";
// cell, one of the host's lines about setup or solve (a callback that threw)
inline constexpr char kEnsembleCell[] = "cell %ld: %s";
// cell, values handed out, N
inline constexpr char kEnsembleResultLength[] =
    "cell %ld: the solver handed out %d values, not N = %d";
inline constexpr char kEnsembleNoStops[] =
    "an ensemble integrates every cell to the last output time: give no stop-time itask and no "
    "[events] with it";
inline constexpr char kEnsembleNoH5[] =
    "--h5: an ensemble has no trajectory to write; --csv writes every cell's final state";
inline constexpr char kEnsembleNoBatch[] =
    "threads and balance need a solver whose ODESolver is a CvodeBatchPort";
// cells; the solver's own line comes before it
inline constexpr char kEnsembleBatchRefused[] = "the solver did not set up a batch of %ld cells";
// from, to
inline constexpr char kEnsembleAdvanceRefused[] = "the solver refused to advance from t = %g to %g";
// cell, from, to, the result named (integration/ResultNames.h)
inline constexpr char kEnsembleAdvanceFailed[] = "cell %ld: advance from t = %g to %g: %s";
// the first failed cell, how many failed, from, to, its result named
inline constexpr char kEnsembleAdvancesFailed[] =
    "cell %ld, the first of %d failed cells: advance from t = %g to %g: %s";
// Standard output, before the summary. cells, time
inline constexpr char kEnsembleSummary[] =
    "%ld cells, final states at t = %g (--csv writes every cell's):";

}  // namespace messages
}  // namespace host
