// Every line the integrator layer writes itself. SUNDIALS' own messages are
// passed on as single lines in the format below.
#pragma once

namespace cvode_classic {
namespace messages {

// CVodeMalloc's refusals (written to the error file, standard output when null).
inline constexpr const char* kMallocBadN = "CVodeMalloc: N < 1 illegal.";
inline constexpr const char* kMallocNullY0 = "CVodeMalloc: y0 = NULL illegal.";
inline constexpr const char* kMallocY0Length = "CVodeMalloc: the length of y0 differs from N.";
inline constexpr const char* kMallocNullF = "CVodeMalloc: f = NULL illegal.";
inline constexpr const char* kMallocBadLmm = "CVodeMalloc: lmm must be ADAMS or BDF.";
inline constexpr const char* kMallocBadIter = "CVodeMalloc: iter must be FUNCTIONAL or NEWTON.";
inline constexpr const char* kMallocBadItol = "CVodeMalloc: itol must be SS or SV.";
inline constexpr const char* kMallocNullReltol = "CVodeMalloc: reltol = NULL illegal.";
inline constexpr const char* kMallocBadReltol = "CVodeMalloc: reltol < 0 illegal.";
inline constexpr const char* kMallocNullAbstol = "CVodeMalloc: abstol = NULL illegal.";
inline constexpr const char* kMallocBadAbstol = "CVodeMalloc: abstol has a negative component.";
inline constexpr const char* kMallocAbstolLength =
    "CVodeMalloc: the length of abstol differs from N.";
inline constexpr const char* kMallocBadOptIn = "CVodeMalloc: optIn must be 0 or 1.";
inline constexpr const char* kMallocNullOptions =
    "CVodeMalloc: iopt = NULL or ropt = NULL illegal with optIn = 1.";
inline constexpr const char* kMallocHminAboveHmax = "CVodeMalloc: HMIN > HMAX illegal.";
inline constexpr const char* kMallocNoMemory = "CVodeMalloc: a memory request failed.";

// A null integrator: always on standard output, since there is no error file.
inline constexpr const char* kCVodeNullMem = "CVode: cvode_mem = NULL illegal.";
inline constexpr const char* kDkyNullMem = "CVodeDky: cvode_mem = NULL illegal.";
inline constexpr const char* kDenseNullMem = "CVDense: cvode_mem = NULL illegal.";
inline constexpr const char* kBandNullMem = "CVBand: cvode_mem = NULL illegal.";
inline constexpr const char* kDiagNullMem = "CVDiag: cvode_mem = NULL illegal.";
inline constexpr const char* kSpgmrNullMem = "CVSpgmr: cvode_mem = NULL illegal.";

// Argument checks of the other calls (on the integrator's error file).
inline constexpr const char* kCVodeYoutLength = "CVode: the length of yout differs from N.";
inline constexpr const char* kDkyLength = "CVodeDky: the length of dky differs from N.";
inline constexpr const char* kCVodeToutNotFinite = "CVode: tout is not a finite number.";
inline constexpr const char* kDkyTNotFinite = "CVodeDky: t is not a finite number.";
inline constexpr const char* kBandBadWidth = "CVBand: mupper and mlower must lie in 0..N-1.";
inline constexpr const char* kSpgmrBadPretype =
    "CVSpgmr: pretype must be NONE, LEFT, RIGHT or BOTH.";
inline constexpr const char* kSpgmrBadGstype =
    "CVSpgmr: gstype must be MODIFIED_GS or CLASSICAL_GS.";
inline constexpr const char* kSpgmrBadDelta = "CVSpgmr: delta < 0 illegal.";
inline constexpr const char* kDenseNoMemory = "CVDense: a memory request failed.";
inline constexpr const char* kBandNoMemory = "CVBand: a memory request failed.";
inline constexpr const char* kDiagNoMemory = "CVDiag: a memory request failed.";
inline constexpr const char* kSpgmrNoMemory = "CVSpgmr: a memory request failed.";

// One SUNDIALS message: "[<module> ERROR] <function>: <text>" ("WARNING" for warnings).
inline constexpr const char* kSundialsLineFormat = "[%s %s] %s: %s\n";
inline constexpr const char* kSundialsError = "ERROR";
inline constexpr const char* kSundialsWarning = "WARNING";

}  // namespace messages
}  // namespace cvode_classic
