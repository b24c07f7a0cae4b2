// The host's lines about runs under mpirun; printf formats, like messages.h.
#pragma once

namespace host {
namespace messages {

// ranks
inline constexpr char kParallelNeedsSetup[] =
    "a run on %d ranks needs \"host.ProblemSetup\" connected to the problem";
// ranks
inline constexpr char kNotDistributable[] =
    "the problem cannot be spread over %d ranks: it offers no DistributedProblemPort";
// ranks
inline constexpr char kDistributeRefused[] = "the problem cannot be spread over %d ranks";
// ranks, the problem's reason
inline constexpr char kDistributeRefusedWhy[] = "the problem cannot be spread over %d ranks: %s";
inline constexpr char kSolverNotDistributable[] =
    "the solver cannot spread its state over ranks: it offers no CvodeMpiPort";
inline constexpr char kSolverRefusedMpi[] = "the solver refused the MPI service";
// ranks
inline constexpr char kInitialOnRanks[] =
    "expected no values on %d ranks: the problem gives each rank its share";
// ranks
inline constexpr char kRootsOnRanks[] =
    "root functions are not offered on %d ranks: each rank's functions would see only its "
    "share of the state";
// equations held by the ranks, the problem's equations, each rank's count
inline constexpr char kSharesLength[] =
    "the ranks' shares hold %ld equations, the problem has %ld (per rank: %s)";
// the problem's equations
inline constexpr char kSharesOverlap[] =
    "the ranks' shares do not cover the problem's %ld equations once each";

}  // namespace messages
}  // namespace host
