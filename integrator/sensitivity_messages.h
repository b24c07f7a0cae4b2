// The integrator layer's own lines about forward sensitivities.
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
inline constexpr char kSensMallocAgain[] =
    "CVodeSensMalloc: sensitivities were already asked for on this integrator.";
inline constexpr char kSensMallocNoMemory[] = "CVodeSensMalloc: a memory request failed.";
inline constexpr char kGetSensNullMem[] = "CVodeGetSens: cvode_mem = NULL illegal.";
inline constexpr char kSensStatisticsNullMem[] =
    "CVodeGetSensStatistics: cvode_mem = NULL illegal.";

}  // namespace messages
}  // namespace cvode_classic
