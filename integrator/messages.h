// Every line the integrator layer writes itself. SUNDIALS' own messages are
// passed on as single lines in the format below.
#pragma once

namespace cvode_classic {
namespace messages {

// CVodeMalloc's refusals (written to the error file, standard output when null).
inline constexpr char kMallocBadN[] = "CVodeMalloc: N < 1 illegal.";
inline constexpr char kMallocNullY0[] = "CVodeMalloc: y0 = NULL illegal.";
inline constexpr char kMallocY0Length[] = "CVodeMalloc: the length of y0 differs from N.";
inline constexpr char kMallocNullF[] = "CVodeMalloc: f = NULL illegal.";
inline constexpr char kMallocBadLmm[] = "CVodeMalloc: lmm must be ADAMS or BDF.";
inline constexpr char kMallocBadIter[] = "CVodeMalloc: iter must be FUNCTIONAL or NEWTON.";
inline constexpr char kMallocBadItol[] = "CVodeMalloc: itol must be SS or SV.";
inline constexpr char kMallocNullReltol[] = "CVodeMalloc: reltol = NULL illegal.";
inline constexpr char kMallocBadReltol[] = "CVodeMalloc: reltol < 0 illegal.";
inline constexpr char kMallocReltolNotFinite[] = "CVodeMalloc: reltol is not a finite number.";
inline constexpr char kMallocNullAbstol[] = "CVodeMalloc: abstol = NULL illegal.";
inline constexpr char kMallocBadAbstol[] = "CVodeMalloc: abstol has a negative component.";
inline constexpr char kMallocAbstolNotFinite[] =
    "CVodeMalloc: abstol has a component that is not a finite number.";
inline constexpr char kMallocAbstolLength[] = "CVodeMalloc: the length of abstol differs from N.";
inline constexpr char kMallocBadOptIn[] = "CVodeMalloc: optIn must be 0 or 1.";
inline constexpr char kMallocNullOptions[] =
    "CVodeMalloc: iopt = NULL or ropt = NULL illegal with optIn = 1.";
inline constexpr char kMallocHminAboveHmax[] = "CVodeMalloc: HMIN > HMAX illegal.";
inline constexpr char kMallocNoMemory[] = "CVodeMalloc: a memory request failed.";
// The system's reason (strerror), when no descriptor could be had for the
// integrator's own stream on the error file (too many open files, for one).
inline constexpr char kMallocErrorFileNotShared[] =
    "CVodeMalloc: the error file cannot be shared: %s.";

// A null integrator: always on standard output, since there is no error file.
inline constexpr char kCVodeNullMem[] = "CVode: cvode_mem = NULL illegal.";
inline constexpr char kDkyNullMem[] = "CVodeDky: cvode_mem = NULL illegal.";
inline constexpr char kDenseNullMem[] = "CVDense: cvode_mem = NULL illegal.";
inline constexpr char kBandNullMem[] = "CVBand: cvode_mem = NULL illegal.";
inline constexpr char kDiagNullMem[] = "CVDiag: cvode_mem = NULL illegal.";
inline constexpr char kSpgmrNullMem[] = "CVSpgmr: cvode_mem = NULL illegal.";
inline constexpr char kKernelsNullMem[] = "CVSetDirectKernels: cvode_mem = NULL illegal.";
inline constexpr char kSpbcgNullMem[] = "CVSpbcg: cvode_mem = NULL illegal.";
inline constexpr char kSptfqmrNullMem[] = "CVSptfqmr: cvode_mem = NULL illegal.";
inline constexpr char kSpfgmrNullMem[] = "CVSpfgmr: cvode_mem = NULL illegal.";
inline constexpr char kPcgNullMem[] = "CVPcg: cvode_mem = NULL illegal.";
inline constexpr char kJacTimesNullMem[] = "CVSpilsSetJacTimesVecFn: cvode_mem = NULL illegal.";
inline constexpr char kKluNullMem[] = "CVKlu: cvode_mem = NULL illegal.";
inline constexpr char kRootInitNullMem[] = "CVodeRootInit: cvode_mem = NULL illegal.";
inline constexpr char kRootInfoNullMem[] = "CVodeGetRootInfo: cvode_mem = NULL illegal.";
inline constexpr char kNumGEvalsNullMem[] = "CVodeGetNumGEvals: cvode_mem = NULL illegal.";
inline constexpr char kStopTimeNullMem[] = "CVodeSetStopTime: cvode_mem = NULL illegal.";
inline constexpr char kReInitNullMem[] = "CVodeReInit: cvode_mem = NULL illegal.";
inline constexpr char kRootDirectionNullMem[] = "CVodeSetRootDirection: cvode_mem = NULL illegal.";
inline constexpr char kConstraintsNullMem[] = "CVodeSetConstraints: cvode_mem = NULL illegal.";

// Argument checks of the other calls (on the integrator's error file).
inline constexpr char kCVodeYoutLength[] = "CVode: the length of yout differs from N.";
inline constexpr char kDkyLength[] = "CVodeDky: the length of dky differs from N.";
inline constexpr char kCVodeToutNotFinite[] = "CVode: tout is not a finite number.";
inline constexpr char kDkyTNotFinite[] = "CVodeDky: t is not a finite number.";
inline constexpr char kBandBadWidth[] = "CVBand: mupper and mlower must lie in 0..N-1.";
inline constexpr char kKernelsBadChoice[] =
    "CVSetDirectKernels: kernels must be BUILTIN_KERNELS or LAPACK_KERNELS.";
// The library's name follows.
inline constexpr char kKernelsNoLapack[] = "CVSetDirectKernels: LAPACK cannot be loaded from ";
// The Krylov solvers' argument checks: the call's name, then the text.
inline constexpr char kKrylovBadPretype[] = "%s: pretype must be NONE, LEFT, RIGHT or BOTH.";
inline constexpr char kKrylovBadGstype[] = "%s: gstype must be MODIFIED_GS or CLASSICAL_GS.";
inline constexpr char kKrylovBadDelta[] = "%s: delta < 0 illegal.";
inline constexpr char kKrylovBadMaxrs[] = "%s: maxrs < 0 illegal.";
// CVSpgmr's lines as the formats above write them, for those who compare.
inline constexpr char kSpgmrBadPretype[] = "CVSpgmr: pretype must be NONE, LEFT, RIGHT or BOTH.";
inline constexpr char kSpgmrBadGstype[] = "CVSpgmr: gstype must be MODIFIED_GS or CLASSICAL_GS.";
inline constexpr char kSpgmrBadDelta[] = "CVSpgmr: delta < 0 illegal.";
inline constexpr char kJacTimesNoKrylov[] =
    "CVSpilsSetJacTimesVecFn: no Krylov linear solver is attached.";
inline constexpr char kKluBadNnz[] = "CVKlu: nnz must lie in 1..N*N.";
inline constexpr char kKluNullJac[] =
    "CVKlu: sjac = NULL illegal (there are no difference quotients for a sparse Jacobian).";
inline constexpr char kKluNullPattern[] = "CVKlu: row_starts = NULL or columns = NULL illegal.";
// The row, then what is wrong.
inline constexpr char kKluBadRowStart[] =
    "CVKlu: row_starts[%ld] = %ld: the row starts must begin at 0 and never fall.";
inline constexpr char kKluTooManyEntries[] =
    "CVKlu: the pattern has %ld entries, more than nnz = %ld.";
inline constexpr char kKluBadColumn[] =
    "CVKlu: row %ld has column %ld, outside 0..N-1 or not above the one before.";
inline constexpr char kKluNoMemory[] = "CVKlu: a memory request failed.";
// At a Jacobian evaluation, when the problem's call left another pattern behind.
inline constexpr char kKluPatternChanged[] =
    "CVKlu: the sparse Jacobian function changed the pattern given at setup; it may write the "
    "values only.";
inline constexpr char kRootInitBadNrtfn[] = "CVodeRootInit: nrtfn < 0 illegal.";
inline constexpr char kRootInitNullG[] = "CVodeRootInit: g = NULL illegal.";
inline constexpr char kRootInitNoMemory[] = "CVodeRootInit: a memory request failed.";
inline constexpr char kRootInfoNoRoots[] = "CVodeGetRootInfo: no root functions were given.";
inline constexpr char kRootInfoNull[] = "CVodeGetRootInfo: rootsfound = NULL illegal.";
// A stop time behind where the steps have gone: the stop time, the end of
// the last step (both on the integrator's own axis).
inline constexpr char kStopTimeBehindTheSteps[] =
    "CVode: the stop time %g is behind the integrator's own time %g, where its last step "
    "ended (which may lie past the time the last call returned); give one ahead of it.";
// Restarts, root directions and constraints.
inline constexpr char kReInitY0Length[] = "CVodeReInit: y0 is null or its length differs from N.";
inline constexpr char kReInitY0NotFinite[] =
    "CVodeReInit: y0 has a component that is not a finite number.";
inline constexpr char kReInitTimeNotFinite[] = "CVodeReInit: t0 is not a finite number.";
inline constexpr char kReInitNoMemory[] = "CVodeReInit: a memory request failed.";
inline constexpr char kRootDirectionNoRoots[] =
    "CVodeSetRootDirection: no root functions were given.";
inline constexpr char kRootDirectionNull[] = "CVodeSetRootDirection: rootdir = NULL illegal.";
inline constexpr char kRootDirectionBad[] =
    "CVodeSetRootDirection: a direction must be -1, 0 or 1.";
inline constexpr char kConstraintsLength[] =
    "CVodeSetConstraints: the length of constraints differs from N.";
inline constexpr char kConstraintsBadCode[] =
    "CVodeSetConstraints: a constraint must be 0, 1, -1, 2 or -2.";
inline constexpr char kStopTimeNotFinite[] = "CVodeSetStopTime: tstop is not a finite number.";
inline constexpr char kCVodeNoStopTime[] =
    "CVode: itask NORMAL_TSTOP or ONE_STEP_TSTOP needs a stop time.";
// The function's number, counted from 1 as the host names them (g1, g2, ...),
// then the time.
inline constexpr char kRootNotANumber[] = "CVode: root function g%d is not a number at t = %g.";
inline constexpr char kDenseNoMemory[] = "CVDense: a memory request failed.";
inline constexpr char kBandNoMemory[] = "CVBand: a memory request failed.";
inline constexpr char kDiagNoMemory[] = "CVDiag: a memory request failed.";
inline constexpr char kSpgmrNoMemory[] = "CVSpgmr: a memory request failed.";
inline constexpr char kSpbcgNoMemory[] = "CVSpbcg: a memory request failed.";
inline constexpr char kSptfqmrNoMemory[] = "CVSptfqmr: a memory request failed.";
inline constexpr char kSpfgmrNoMemory[] = "CVSpfgmr: a memory request failed.";
inline constexpr char kPcgNoMemory[] = "CVPcg: a memory request failed.";

// After steps that failed (TOO_MUCH_WORK, ERR_FAILURE, CONV_FAILURE), a value
// that is not a finite number: in the state reached, or in f there. Drivers
// may tell either line by its start, kNotFiniteStart. The time reached, the
// component (from 1), its value.
inline constexpr char kNotFiniteStart[] = "CVode: not finite: ";
inline constexpr char kStateNotFinite[] =
    "CVode: not finite: the state at the time reached, t = %g: its component %ld is %g.";
inline constexpr char kRhsNotFinite[] =
    "CVode: not finite: the right-hand side f(t, y) at the time reached, t = %g, from a finite "
    "state: its component %ld is %g.";

// One SUNDIALS message: "[<module> ERROR] <function>: <text>" ("WARNING" for warnings).
inline constexpr char kSundialsLineFormat[] = "[%s %s] %s: %s\n";
inline constexpr char kSundialsError[] = "ERROR";
inline constexpr char kSundialsWarning[] = "WARNING";

}  // namespace messages
}  // namespace cvode_classic
