// Every line the host writes on its own account, in one place. Each is a
// printf format; its arguments are named in the comment above it. Errors are
// written as "halvane-host: " + the message + a line end, on standard error.
#pragma once

#include <cstdarg>
#include <string>

#include "framework/FrameworkMessages.h"

namespace host {
namespace messages {

inline constexpr char kProgram[] = "halvane-host";

// Where a run-file message points: file, line, key, text. Without a line
// when the key or its table is absent from the file: file, key, text.
inline constexpr char kAtLine[] = "%s:%d: %s: %s";
inline constexpr char kInFile[] = "%s: %s: %s";
// file, reason
inline constexpr char kCannotRead[] = "%s: cannot read: %s";
// file, the largest size in MiB
inline constexpr char kRunFileTooLarge[] = "%s: cannot read: larger than %d MiB";
// file, line, column, the TOML parser's description
inline constexpr char kSyntax[] = "%s:%d:%d: %s";

// What a value is, in kWrongType.
namespace kinds {
inline constexpr char kTable[] = "a table";
inline constexpr char kArray[] = "an array";
inline constexpr char kString[] = "a string";
inline constexpr char kInteger[] = "an integer";
inline constexpr char kFloat[] = "a float";
inline constexpr char kBoolean[] = "a boolean";
inline constexpr char kDate[] = "a date";
inline constexpr char kTime[] = "a time";
inline constexpr char kDateTime[] = "a date-time";
inline constexpr char kNothing[] = "nothing";
inline constexpr char kNumber[] = "a number";
inline constexpr char kNumberOrArray[] = "a number or an array";
inline constexpr char kBooleanOrInteger[] = "a boolean or an integer";
}  // namespace kinds

// Texts after the key.
inline constexpr char kUnknownKey[] = "unknown key";
// the known key nearest the one given
inline constexpr char kUnknownKeyNear[] = "unknown key; did you mean %s?";
inline constexpr char kMissingValue[] = "missing value";
// expected kind, kind found
inline constexpr char kWrongType[] = "expected %s, got %s";
inline constexpr char kEmptyList[] = "expected at least one value";
inline constexpr char kNulInName[] = "expected a name without a NUL character";
inline constexpr char kNotInstanceName[] = "expected a name without \".\"";
inline constexpr char kIntRange[] = "expected an integer within the range of int";
inline constexpr char kZeroStep[] = "expected a nonzero step";
inline constexpr char kNotPortName[] = "expected \"instance.port\"";
// the word given
inline constexpr char kCorrectorWord[] =
    "expected \"SIMULTANEOUS\" or \"STAGGERED\", got \"%s\"";
inline constexpr char kReservedInstance[] = "the name \"host\" belongs to the host itself";
inline constexpr char kOneSeries[] = "give only one of times, geometric and linear";
inline constexpr char kNeedSeries[] = "missing value (times, geometric or linear)";
inline constexpr char kCountTooSmall[] = "expected a count of at least 1";
inline constexpr char kNegativeCount[] = "expected a count of at least 0";
// the largest count
inline constexpr char kCountTooLarge[] = "expected a count of at most %ld";
inline constexpr char kNotPositive[] = "expected a positive number";
inline constexpr char kNotFinite[] = "expected a finite number";
// the largest number of plot times
inline constexpr char kTooManyPlotTimes[] = "expected at most %d times";
inline constexpr char kDerivativeOrder[] = "expected an order of at least 1";
// word, the words the key takes
inline constexpr char kWordRejected[] = "the solver rejected \"%s\"; the words are %s";
// word, the word nearest it, the words the key takes
inline constexpr char kWordRejectedNear[] =
    "the solver rejected \"%s\"; did you mean \"%s\"? The words are %s";
// [events]
inline constexpr char kDirectionWord[] = "expected \"rising\", \"falling\" or \"both\"";
inline constexpr char kOneEffect[] = "expected exactly one of set, scale and stop";
inline constexpr char kStopIsTrue[] = "expected stop = true (leave it out otherwise)";
inline constexpr char kStopWithComponent[] = "stop takes no component";
inline constexpr char kNumberTooSmall[] = "expected a number of at least 1";
inline constexpr char kActionsNeedRoots[] = "actions need events.roots";
inline constexpr char kTerminalWithActions[] =
    "ends the run at the first root, before any action: give an action stop = true instead";
// the root functions the problem has
inline constexpr char kNoSuchRootFunction[] = "the problem has %d root functions";
// time, restart's result, the solver's own line (with its separator) or nothing
inline constexpr char kRestartFailed[] =
    "the solver could not go on from the event at t = %g (restart returned %d)%s";
// the components the problem has
inline constexpr char kNoSuchComponent[] = "the problem has N = %d components";
inline constexpr char kProblemUnknownKey[] = "the problem does not know this entry";
inline constexpr char kProblemRejected[] = "the problem rejected this value";
inline constexpr char kNoProblemSetup[] = "needs \"host.ProblemSetup\" connected to the problem";
// values expected (N), values given
inline constexpr char kWrongLength[] = "expected %d values (N), got %d";
// the run file's N, the problem's N
inline constexpr char kNDisagrees[] = "%d disagrees with the problem's N = %d";
inline constexpr char kNeedN[] = "missing value (no \"host.ProblemSetup\" gives N)";
inline constexpr char kNotConnected[] = "not connected";
// linear-solver word, instance, uses port
inline constexpr char kSolverPortNotConnected[] = "\"%s\" needs \"%s.%s\" connected";
// A tstop without a stop-time task, which the run ignores: the itask word in force.
inline constexpr char kStopTimeWithoutTask[] =
    "warning: no effect with itask = \"%s\": only \"NORMAL_TSTOP\" and \"ONE_STEP_TSTOP\" stop "
    "there; the run goes on to the last output time";
// The solver instance's property store refused a value the host checked already.
inline constexpr char kStoreRefused[] = "the solver's property store refused this value";

// A solver component that breaks the port's promises.
inline constexpr char kNoPropertyStore[] = "the solver handed out no property store";
// values handed out, N
inline constexpr char kResultLength[] = "the solver handed out %d values, not N = %d";

// Output times that do not move one way from the start. first time, start time
inline constexpr char kTimeAtStart[] = "the first output time %g is the start time %g itself";
// time, the time before it, "forward" or "backward", start time
inline constexpr char kTimesTurn[] =
    "%g follows %g: output times must move strictly %s from the start time %g";
inline constexpr char kForward[] = "forward";
inline constexpr char kBackward[] = "backward";

// Component set-up and integration. result, the reason the solver wrote
inline constexpr char kSetupFailed[] = "setup returned %d: %s";
// result, when the solver wrote no reason
inline constexpr char kSetupFailedSilently[] = "setup returned %d";
// time, the named result
inline constexpr char kSolveFailed[] = "solve to t = %g: %s";
// window start, time, the named result
inline constexpr char kWindowSolveFailed[] = "solve over [%g, %g]: %s";
// The named result of a failed solve, the line the integrator wrote for it.
inline constexpr char kIntegratorSaid[] = "%s; the integrator said: %s";
// The advice of a failed solve whose integrator line says it met a value
// that is not a finite number, in place of its result's own.
inline constexpr char kNotFiniteAdvice[] =
    "a value that is not a finite number stopped the steps; check the initial values and the "
    "problem's f, Jacobian or preconditioner";
// The line that heads the solver's report after a failed solve, which
// follows the integrator's own line.
inline constexpr char kSolverErrorReport[] = "Error Statistics..";
// A problem callback (f, g, a Jacobian, its product or the preconditioner)
// that threw, passed on by the solver. The exception's text
inline constexpr char kSetupThrew[] = "setup: a callback of the problem threw: %s";
// time, the exception's text
inline constexpr char kSolveThrew[] = "solve to t = %g: a callback of the problem threw: %s";
// window start, time, the exception's text
inline constexpr char kWindowSolveThrew[] =
    "solve over [%g, %g]: a callback of the problem threw: %s";
// In their place when the exception is no std::exception.
inline constexpr char kNotAnException[] = "something that is not a std::exception";
// time, order, the named result
inline constexpr char kDerivativeFailed[] = "D_k(%g, %d): %s";

// A result of solve or D_k with its name and what to do: result, name, advice.
inline constexpr char kNamedResult[] = "%d %s: %s";
// A result without a name: result
inline constexpr char kUnnamedResult[] = "%d (not a result the solver documents)";

// The results of solve, by their negated value: name, then what it means and
// what to do, with the output time where %g stands.
struct NamedResult {
  const char* name;
  const char* advice;
};
inline constexpr NamedResult kSolveResults[] = {
    {"CVODE_NO_MEM", "no integrator, or memory ran out"},
    {"ILL_INPUT", "an input was illegal"},
    {"TOO_MUCH_WORK", "more than MXSTEP steps before t = %g; raise [solver.iopt] MXSTEP"},
    {"TOO_MUCH_ACC",
     "more accuracy asked for than the arithmetic gives before t = %g; raise reltol or the "
     "absolute tolerances"},
    {"ERR_FAILURE",
     "the error test failed repeatedly, or with |h| = HMIN, before t = %g; check f and the "
     "tolerances, or lower [solver.ropt] HMIN"},
    {"CONV_FAILURE",
     "the corrector did not converge, repeatedly or with |h| = HMIN, before t = %g; check f and "
     "the Jacobian"},
    {"SETUP_FAILURE",
     "the linear solver's setup (the preconditioner's) failed without recovery before t = %g"},
    {"SOLVE_FAILURE",
     "the linear solve (the preconditioner solve) failed without recovery before t = %g"},
    {"UNUSABLE", "the solver is unusable: an option word it loaded as a default was rejected"},
    {"RTFUNC_FAILURE",
     "a root function failed, or gave a value that is not a number, before t = %g"},
};
// The results of D_k, by their negated value, with the order where %d stands.
inline constexpr NamedResult kDerivativeResults[] = {
    {"BAD_K", "order %d lies outside 0 to the method's current order; lower [output] derivative"},
    {"BAD_T", "the time lies outside the last step taken"},
    {"BAD_DKY", "the solver's derivative vector is missing or not of length N"},
    {"DKY_NO_MEM", "no integrator"},
};

// The command line. Output option, file; the option or "the run file" it clashes with.
inline constexpr char kSameFile[] = "%s %s: the same file as %s";
inline constexpr char kTheRunFile[] = "the run file";
inline constexpr char kStandardOutput[] = "standard output";
// file
inline constexpr char kPlotExtension[] = "--plot %s: expected a name ending in .svg, .png or .pdf";

// A memory request of the host's own (or of a component it runs) that failed.
inline constexpr char kOutOfMemory[] = "out of memory";

// Reasons in kCannotWrite for an HDF5 file.
inline constexpr char kHdf5CannotOpen[] = "the HDF5 library could not create the file";
// An HDF5 file is opened anew by name and written from its start: a regular
// file already open as a descriptor (/dev/stdout to a file) would lose what
// was written there.
inline constexpr char kHdf5OpenFile[] =
    "the HDF5 library would write this open file from its start, over what is in it; name "
    "the file itself";
inline constexpr char kHdf5CannotCreate[] = "the HDF5 library could not create the file's datasets";
inline constexpr char kHdf5CannotWrite[] = "the HDF5 library could not write the data";

// A problem whose grid does not fit its state: species, nx, ny, N.
inline constexpr char kShapeDoesNotFit[] =
    "the problem's grid of %d species on %d x %d points does not fit its N = %d";
// Grid axes that place no point: x origin, x spacing, y origin, y spacing.
inline constexpr char kAxesUnusable[] =
    "the problem's grid axes (x from %g by %g, y from %g by %g) do not place its points: "
    "expected finite numbers and nonzero spacings";
// After the plot's title, when its log axis shows |y|: what it leaves out.
inline constexpr char kLogOfMagnitudeSigns[] = "log axis of |y|: open circles are values below 0";
inline constexpr char kLogOfMagnitudeZeros[] = "log axis: zeros are not drawn";
inline constexpr char kLogOfMagnitudeSignsAndZeros[] =
    "log axis of |y|: open circles are values below 0, zeros are not drawn";
// After the title of a plot of many components: how many are drawn, of how
// many, and at each what ("output", or an ensemble's "cell").
inline constexpr char kLargestComponentsTitle[] =
    "%d of %d components: the largest at each %s, then by peak |y|; grey: the range of all";
inline constexpr char kRangeOnlyTitle[] = "too many values to draw each component: their range";
// After the title of an ensemble's plot: the time of the final states.
inline constexpr char kEnsembleTitle[] = "each cell's final state at t = %g";
// The panel of an ensemble's cells' counters: its title, its axes and its keys.
inline constexpr char kCellStatisticsTitle[] = "steps and failures of each cell";
inline constexpr char kStepsLabel[] = "steps";
inline constexpr char kFailuresLabel[] = "failures";
inline constexpr char kStepsKey[] = "steps";
inline constexpr char kErrorTestFailuresKey[] = "error test failures";
inline constexpr char kConvergenceFailuresKey[] = "convergence failures";
// After the title of an ensemble's plot with too many cells to draw each.
inline constexpr char kEveryCellTitle[] = "one cell in %ld drawn";
// The key of that range.
inline constexpr char kRangeOfAll[] = "range of all";
// Titles of a 1-D grid's panels, against time: species.
inline constexpr char kSpaceTimePanelTitle[] = "species %d";
// Titles of a grid plot's panels: species, time.
inline constexpr char kFieldPanelTitle[] = "species %d, t = %g";

// Output files. file, reason
inline constexpr char kCannotWrite[] = "cannot write %s: %s";
// reason
inline constexpr char kCannotRunGnuplot[] = "cannot run gnuplot: %s";
// first line gnuplot wrote on standard error, or its exit status
inline constexpr char kGnuplotFailed[] = "gnuplot failed: %s";
// The reason when gnuplot ended well but sent no picture.
inline constexpr char kGnuplotDrewNothing[] = "it sent no picture";
// When gnuplot said nothing: its exit status, or the signal that ended it.
inline constexpr char kExitStatus[] = "exit status %d";
inline constexpr char kKilledBySignal[] = "killed by signal %d";

// Standard output, before a table that summarises many components.
// N, the largest N shown in full
inline constexpr char kSummaryNote[] =
    "N = %d: more than %d components, so the table shows their minimum and maximum; "
    "--csv writes every component.";

// Standard error, on a terminal only: outputs done, outputs in all, time reached.
inline constexpr char kProgress[] = "\r%s: output %d of %d, t = %g";
// Standard error elsewhere, with --progress: the same, and the seconds since the start.
inline constexpr char kProgressLine[] = "%s: output %d of %d, t = %g, %.0f s\n";

// An ensemble's progress: cells done, cells in all.
inline constexpr char kCells[] = "cell %ld of %ld done";
// Over ranks, from the rank that writes: its cells done, its share, cells in
// all, ranks.
inline constexpr char kCellsOnRanks[] =
    "rank 0: cell %ld of its %ld done (%ld cells over %d ranks)";
// On a terminal, then with --progress elsewhere: one of the two above, the
// seconds since the start.
inline constexpr char kCellsProgress[] = "\r%s: %s, %.0f s";
inline constexpr char kCellsProgressLine[] = "%s: %s, %.0f s\n";

}  // namespace messages

// The message `format` with its arguments filled in, by the framework's formatter.
inline std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = framework::formatMessageV(format, args);
  va_end(args);
  return text;
}

}  // namespace host
