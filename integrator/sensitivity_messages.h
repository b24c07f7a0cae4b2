// The integrator layer's own lines about forward and adjoint sensitivities.
#pragma once

namespace cvode_classic {
namespace messages {

inline constexpr char kSensMallocNullMem[] = "CVodeSensMalloc: cvode_mem = NULL illegal.";
inline constexpr char kSensMallocNs[] = "CVodeSensMalloc: Ns = %d illegal (at least 1).";
inline constexpr char kSensMallocIsm[] =
    "CVodeSensMalloc: ism = %d illegal (1 SIMULTANEOUS or 2 STAGGERED).";
inline constexpr char kSensMallocErrcon[] = "CVodeSensMalloc: errcon = %d illegal (0 or 1).";
inline constexpr char kSensMallocNullP[] =
    "CVodeSensMalloc: p = NULL illegal without a sensitivity right-hand side.";
inline constexpr char kSensMallocPbar[] =
    "CVodeSensMalloc: pbar[%d] = %g illegal (a nonzero number).";
inline constexpr char kSensMallocPlist[] =
    "CVodeSensMalloc: plist[%d] = %d illegal (an index into p, 0 or more).";
inline constexpr char kSensMallocAgain[] =
    "CVodeSensMalloc: sensitivities were already asked for on this integrator.";
inline constexpr char kSensMallocNoMemory[] = "CVodeSensMalloc: a memory request failed.";
inline constexpr char kGetSensNullMem[] = "CVodeGetSens: cvode_mem = NULL illegal.";
// t, the start and the end of the last step
inline constexpr char kGetSensBadT[] =
    "CVodeGetSens: t = %g is not between tcur - hu = %g and tcur = %g.";
inline constexpr char kSensStatisticsNullMem[] =
    "CVodeGetSensStatistics: cvode_mem = NULL illegal.";

inline constexpr char kAdjMallocNullMem[] = "CVodeAdjMalloc: cvode_mem = NULL illegal.";
inline constexpr char kAdjMallocSteps[] = "CVodeAdjMalloc: steps = %ld illegal (at least 1).";
inline constexpr char kAdjMallocAgain[] =
    "CVodeAdjMalloc: checkpoints were already asked for on this integrator.";
inline constexpr char kAdjMallocParallel[] =
    "CVodeAdjMalloc: adjoint sensitivities are not available over MPI ranks.";
inline constexpr char kAdjMallocNoMemory[] = "CVodeAdjMalloc: a memory request failed.";
inline constexpr char kAdjSolveNullMem[] = "CVodeAdjSolve: cvode_mem = NULL illegal.";
inline constexpr char kAdjSolveNoCheckpoints[] =
    "CVodeAdjSolve: no checkpoints: CVodeAdjMalloc was not called before the forward "
    "integration.";
inline constexpr char kAdjSolveNoForward[] =
    "CVodeAdjSolve: the forward integration has not taken a step.";
inline constexpr char kAdjSolveNullFunction[] = "CVodeAdjSolve: fB or fQB = NULL illegal.";
inline constexpr char kAdjSolveNqB[] =
    "CVodeAdjSolve: NqB = %ld illegal (at least 1, and the same for every call).";
inline constexpr char kAdjSolveVector[] =
    "CVodeAdjSolve: yB, qB or yBT is NULL or of the wrong length.";
inline constexpr char kAdjSolveTolerances[] =
    "CVodeAdjSolve: reltol and abstol must be positive numbers.";
inline constexpr char kAdjSolveNoMemory[] = "CVodeAdjSolve: a memory request failed.";

}  // namespace messages
}  // namespace cvode_classic
