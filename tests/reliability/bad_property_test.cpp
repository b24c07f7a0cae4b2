// Each bad value of each solver property, end to end through the component:
// what setup and the first solve return, what the error file receives, and
// that once the value is corrected, free and a fresh setup integrate the
// problem correctly again (nothing bad sticks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "component/component_messages.h"
#include "integrator/messages.h"
#include "properties/store_messages.h"
#include "solver_rig.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace reliability {
namespace {

namespace im = cvode_classic::messages;
namespace sm = properties::messages;

// Size of the test problem, stored as N by healthy() and used for each y0 and abstol array. Those
// arrays list four values by hand, so a larger n would leave the extra entries at 0.0 and a
// smaller one would not compile. MlowerNotBelowN also uses it as the first band width that is too
// large.
constexpr int n = 4;
// Ordered comparisons with NaN are false, so a test such as reltol < 0 does not catch it. That is
// why the NaN rows expect a not-finite message of their own instead of the one for a negative
// value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Adds the newline that ends each printed message, because the tests compare whole outputs for
// equality and a missing line end would fail them.
std::string line(const std::string& text) { return text + "\n"; }
// Joins the two halves of a rejection by the store. Making one half a std::string turns + into
// concatenation; two plain C strings cannot be added.
std::string rejection(const char* first_piece) {
  return line(first_piece + std::string(sm::kMarkingUnusable));
}
// The message constant is itself the printf format, so it has to keep exactly one int conversion.
// For N = -3 the expected line contains -3. Text beyond 255 characters would be cut off and no
// longer match.
std::string vectors_refused(int N) {
  char text[256];
  std::snprintf(text, sizeof text, component::messages::kVectorsNotCreated, N);
  return line(text);
}
// The code is printed as the store holds it: 99 set directly is reported as 99, while the unknown
// word "dense" is reported as -1.
std::string solver_refused(int code) {
  return line("Linear solver code " + std::to_string(code) +
              " is not one of 0 DENSE, 1 BAND, 2 DIAG, 3 SPGMR, 4 SPBCGS, 5 SPTFQMR, 6 SPFGMR, "
              "7 PCG, 8 KLU: the solver was not set up.");
}
// What SUNDIALS says at the first solve when Newton iteration has no linear solver.
const std::string no_linear_solver =
    "[CVODE ERROR] cvNlsInit: Setting linear solver solve function failed\n"
    "[CVODE ERROR] cvInitialSetup: The nonlinear solver's init routine failed.\n";

// One row of the table, filled by position, so the order of the fields matters. When setup_result
// is not 0 the solve never runs, and the 0 those rows carry in solve_result is not compared.
struct BadValue {
  const char* name;
  std::function<void(PropObj*)> configure;  // applied over a healthy configuration
  std::string store_says;                   // exact standard error of `configure`
  int setup_result;
  std::string setup_says;  // exact standard error of setup
  int solve_result;        // of solve(1.0), when setup gave 0
  std::string error_file;  // exact contents afterwards
};
// GoogleTest finds this through the namespace of BadValue and shows the row's name in failure
// output instead of a dump of its bytes.
void PrintTo(const BadValue& c, std::ostream* os) { *os << c.name; }

// Builds a std::string explicitly so that the call selects the text form of setProp, next to the
// int, long and double forms used below.
void set(PropObj* p, const char* key, const char* word) { p->setProp(key, std::string(word)); }

// The configuration every case starts from and returns to.
void healthy(PropObj* p, const std::string& error_file) {
  // Writes every property that a row may change, so a second call undoes whatever the row did. A
  // new row that touches another key needs that key here too, or its bad value would survive into
  // the recovery run.
  p->setProp("N", n);
  set(p, "LinearSolver", "DENSE");
  set(p, "lmm", "BDF");
  set(p, "iter", "NEWTON");
  set(p, "itol", "SV");
  set(p, "itask", "NORMAL");
  set(p, "pretype", "NONE");
  set(p, "gs_type", "CLASSICAL_GS");
  set(p, "LinearAlgebra", "BUILTIN");
  p->setProp("optIn", 1);
  // The L suffix matters: iopt entries are stored as long, and the rows that override them use
  // long as well.
  p->setProp("iopt", "MAXORD", 5L);
  // Enough steps to reach t = 1. MxstepTooFewSteps lowers it to 2 and the integration stops near t
  // = 1.9e-05.
  p->setProp("iopt", "MXSTEP", 500L);
  p->setProp("iopt", "MXHNIL", 10L);
  // The run goes forward from t0 = 0 to 1, so a negative first step such as -0.1 contradicts the
  // direction and the solve returns -2.
  p->setProp("ropt", "H0", 0.0);
  // Far above any step a run to t = 1 can take. HminAboveHmax must therefore lower HMAX to 0.1 as
  // well, since an HMIN of 0.2 alone would still be below this bound.
  p->setProp("ropt", "HMAX", 1.0e200);
  p->setProp("ropt", "HMIN", 0.0);
  // Both widths lie between 0 and n - 1 = 3, so a row that switches to BAND is refused only for
  // the width it changes, to -1 or to 4.
  p->setProp("mupper", 1);
  p->setProp("mlower", 1);
  p->setProp("maxl", 0);
  p->setProp("UseDefaultJac", 1);
  p->setProp("PrintStats", 0);
  p->setProp("t0", 0.0);
  // Both tolerances are far tighter than the 1.0e-6 allowed in expect_decay_solved, which leaves
  // room for error building up over many steps. With itol SV the absolute tolerances come from the
  // array handed to setup; the scalar abstol matters to the row that selects SS.
  p->setProp("reltol", 1.0e-8);
  p->setProp("abstol", 1.0e-10);
  p->setProp("delta", 0.0);
  set(p, "errfp", error_file.c_str());
}

// Compares with the exact solution exp(-rate * t) at t = 1. It holds only for a run that started
// at t0 = 0 with every component at 1.0 and was solved to 1.0. EXPECT_NEAR does not stop the loop,
// so each wrong component is reported.
void expect_decay_solved(CvodePort* solver) {
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(solver->get_result_by_index(i), std::exp(-FaultyDecayProblem::rate(i)), 1.0e-6)
        << "component " << i;
}

class BadPropertyValue : public testing::TestWithParam<BadValue> {};

// Runs two passes on one rig: the bad value goes through configure, setup and solve, then the same
// solver is freed, reconfigured and solved again. Sharing the rig is the point, since a new one
// could not show that something bad had stuck.
TEST_P(BadPropertyValue, GivesItsDocumentedResultsAndLeavesTheSolverReusable) {
  const BadValue& bad = GetParam();
  // Declared before the rig and so destroyed after it, which keeps the directory of errors.log in
  // place while the rig is torn down.
  ScratchDirectory scratch;
  const std::string errors = scratch.file("errors.log");
  SolverRig rig;
  PropObj* p = rig.store();
  healthy(p, errors);
  // Captured apart from setup, so that a message is tied to the step that printed it. healthy()
  // has already run outside the capture.
  CapturedOutput configured = capture_output([&] { bad.configure(p); });
  EXPECT_EQ(configured.err, bad.store_says);

  double y0[n] = {1.0, 1.0, 1.0, 1.0};
  double abstol[n] = {1.0e-10, 1.0e-10, 1.0e-10, 1.0e-10};
  int setup = 0, solve = 0;
  CapturedOutput set_up =
      capture_output([&] { setup = rig.solver->setup(y0, abstol, nullptr, nullptr); });
  EXPECT_EQ(set_up.err, bad.setup_says);
  // What the solve prints to standard error is dropped; the integrator's messages are checked
  // through the error file.
  if (setup == 0) capture_output([&] { solve = rig.solver->solve(1.0); });
  EXPECT_EQ(setup, bad.setup_result);
  if (setup == 0) {
    EXPECT_EQ(solve, bad.solve_result);
    // Rows whose value has a meaning of its own must also give the right numbers, not just a
    // return code of 0.
    if (solve == 0) expect_decay_solved(rig.solver);
  }
  FILE* file = nullptr;
  // The property was set as a file name but is read back as an open stream; the type of the
  // argument selects that form.
  p->getProp("errfp", file);
  // Pushes buffered text to disk before the file is read by name. The null test matters because
  // fflush(nullptr) would flush every open output stream instead of doing nothing.
  if (file) std::fflush(file);
  // Equality also catches extra lines, and an empty expectation proves that nothing was written.
  // The check has to come before the recovery, which changes errfp.
  EXPECT_EQ(file_contents(errors), bad.error_file);

  // The old run is freed before the store is corrected and setup reads it again. ASSERT_EQ returns
  // from the lambda only: a failed setup skips the solve, but the checks after the capture still
  // run.
  capture_output([&] {
    rig.solver->free();
    healthy(p, "");
    ASSERT_EQ(rig.solver->setup(y0, abstol, nullptr, nullptr), 0);
    ASSERT_EQ(rig.solver->solve(1.0), 0);
  });
  expect_decay_solved(rig.solver);
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty container.
  EXPECT_TRUE(rig.problem.complaints.empty()) << rig.problem.complaints.front();
  // Has to come before the counts are compared, so that ports given back at release are included.
  rig.release();
  for (const char* port : problem_port_names)
    EXPECT_EQ(rig.services.getPortCalls(port), rig.services.releasePortCalls(port)) << port;
}

// clang-format off
const BadValue bad_values[] = {
  // setup refuses, with its own line, before anything reaches the integrator.
  {"NZero", [](PropObj* p) { p->setProp("N", 0); }, "", -1, vectors_refused(0), 0, ""},
  {"NNegative", [](PropObj* p) { p->setProp("N", -3); }, "", -1, vectors_refused(-3), 0, ""},
  {"LinearSolverWordUnknown", [](PropObj* p) { set(p, "LinearSolver", "dense"); },
   rejection(sm::kBadLinearSolver), -1, solver_refused(-1), 0, ""},
  {"LinearSolverCodeOutOfRange", [](PropObj* p) { p->setProp("LinearSolver", 99); }, "", -1,
   solver_refused(99), 0, ""},
  // The integrator refuses to be created.
  {"LmmWordUnknown", [](PropObj* p) { set(p, "lmm", "GEAR"); }, rejection(sm::kBadLmm), -1, "", 0,
   line(im::kMallocBadLmm)},
  {"LmmWordEmpty", [](PropObj* p) { set(p, "lmm", ""); }, rejection(sm::kBadLmm), -1, "", 0,
   line(im::kMallocBadLmm)},
  {"IterWordUnknown", [](PropObj* p) { set(p, "iter", "PICARD"); }, rejection(sm::kBadIter), -1,
   "", 0, line(im::kMallocBadIter)},
  {"IterWordEmpty", [](PropObj* p) { set(p, "iter", ""); }, "", -1, "", 0, line(im::kMallocBadIter)},
  {"ItolWordUnknown", [](PropObj* p) { set(p, "itol", "SA"); }, rejection(sm::kBadItol), -1, "", 0,
   line(im::kMallocBadItol)},
  {"ReltolNegative", [](PropObj* p) { p->setProp("reltol", -1.0e-6); }, "", -1, "", 0,
   line(im::kMallocBadReltol)},
  {"OptInNeitherZeroNorOne", [](PropObj* p) { p->setProp("optIn", 2); }, "", -1, "", 0,
   line(im::kMallocBadOptIn)},
  {"HminAboveHmax",
   [](PropObj* p) { p->setProp("ropt", "HMAX", 0.1); p->setProp("ropt", "HMIN", 0.2); }, "", -1, "",
   0, line(im::kMallocHminAboveHmax)},
  // The linear solver refuses to be attached; setup does not look at that, the
  // first solve fails.
  {"PretypeWordUnknown", [](PropObj* p) { set(p, "LinearSolver", "SPGMR"); set(p, "pretype", "UP"); },
   rejection(sm::kBadPretype), 0, "", -7, line(im::kSpgmrBadPretype) + no_linear_solver},
  {"PretypeWordEmpty", [](PropObj* p) { set(p, "LinearSolver", "SPGMR"); set(p, "pretype", ""); },
   "", 0, "", -7, line(im::kSpgmrBadPretype) + no_linear_solver},
  {"GsTypeWordUnknown", [](PropObj* p) { set(p, "LinearSolver", "SPGMR"); set(p, "gs_type", "GS"); },
   rejection(sm::kBadGsType), 0, "", -7, line(im::kSpgmrBadGstype) + no_linear_solver},
  {"GsTypeWordEmpty", [](PropObj* p) { set(p, "LinearSolver", "SPGMR"); set(p, "gs_type", ""); },
   "", 0, "", -7, line(im::kSpgmrBadGstype) + no_linear_solver},
  {"DeltaNegative", [](PropObj* p) { set(p, "LinearSolver", "SPGMR"); p->setProp("delta", -0.5); },
   "", 0, "", -7, line(im::kSpgmrBadDelta) + no_linear_solver},
  {"LinearAlgebraWordUnknown",
   [](PropObj* p) { set(p, "LinearSolver", "BAND"); set(p, "LinearAlgebra", "FAST"); },
   rejection(sm::kBadLinearAlgebra), 0, "", -7, line(im::kKernelsBadChoice) + no_linear_solver},
  {"MupperNegative", [](PropObj* p) { set(p, "LinearSolver", "BAND"); p->setProp("mupper", -1); },
   "", 0, "", -7, line(im::kBandBadWidth) + no_linear_solver},
  {"MlowerNotBelowN", [](PropObj* p) { set(p, "LinearSolver", "BAND"); p->setProp("mlower", n); },
   "", 0, "", -7, line(im::kBandBadWidth) + no_linear_solver},
  // The integration fails and says why.
  {"ItaskWordUnknown", [](PropObj* p) { set(p, "itask", "ALL"); }, rejection(sm::kBadItask), 0, "",
   -2, "[CVODE ERROR] CVode: Illegal value for itask.\n"},
  {"H0AgainstTheDirection", [](PropObj* p) { p->setProp("ropt", "H0", -0.1); }, "", 0, "", -2,
   "[CVODE ERROR] CVode: h0 and tout - t0 inconsistent.\n"},
  {"MxstepTooFewSteps", [](PropObj* p) { p->setProp("iopt", "MXSTEP", 2L); }, "", 0, "", -3,
   "[CVODE ERROR] CVode: At t = 1.89496e-05, mxstep steps taken before reaching tout.\n"},
  // Refused at setup: the first step failed on a NaN, an infinity integrated without control.
  {"ReltolNaN", [](PropObj* p) { p->setProp("reltol", nan); }, "", -1, "", 0,
   line(im::kMallocReltolNotFinite)},
  {"ReltolInfinite", [](PropObj* p) { p->setProp("reltol", inf); }, "", -1, "", 0,
   line(im::kMallocReltolNotFinite)},

  {"T0NaN", [](PropObj* p) { p->setProp("t0", nan); }, "", 0, "", -6,
   "[CVODE ERROR] CVode: At t = nan and h = nan, the corrector convergence test failed "
   "repeatedly or with |h| = hmin.\n"
   "CVode: not finite: the state at the time reached, t = nan: its component 1 is -nan.\n"},
  // Values with a stated meaning of their own: the integration succeeds.
  {"MaxlNegativeMeansTheDefault",
   [](PropObj* p) { set(p, "LinearSolver", "SPGMR"); p->setProp("maxl", -4); }, "", 0, "", 0, ""},
  {"ScalarAbstolNegativeReplacedBySetupsTolerance",
   [](PropObj* p) { set(p, "itol", "SS"); p->setProp("abstol", -1.0); }, "", 0, "", 0, ""},
  {"ReltolZeroLeavesAbsoluteControl", [](PropObj* p) { p->setProp("reltol", 0.0); }, "", 0, "", 0, ""},
  {"MaxordOutOfRangeKeepsTheMethodsMaximum", [](PropObj* p) { p->setProp("iopt", "MAXORD", 99L); },
   "", 0, "", 0, ""},
  {"MxstepNegativeMeans500", [](PropObj* p) { p->setProp("iopt", "MXSTEP", -1L); }, "", 0, "", 0, ""},
  {"MxhnilZeroMeans10", [](PropObj* p) { p->setProp("iopt", "MXHNIL", 0L); }, "", 0, "", 0, ""},
  {"HmaxNegativeTakesNoEffect", [](PropObj* p) { p->setProp("ropt", "HMAX", -1.0); }, "", 0, "", 0,
   ""},
  {"UseDefaultJacAnyNonzero", [](PropObj* p) { p->setProp("UseDefaultJac", -5); }, "", 0, "", 0, ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EachProperty, BadPropertyValue, testing::ValuesIn(bad_values),
                         [](const testing::TestParamInfo<BadValue>& info) {
                           // The row's name becomes the last part of the test name, as in
                           // .../NZero, so names must be unique and use only letters, digits and
                           // underscores.
                           return info.param.name;
                         });

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// Bad values in what setup is handed, rather than in the store. A NaN or an
// infinity that reaches the integrator makes its first step fail.
const std::string corrector_failed_at_start =
    "[CVODE ERROR] CVode: At t = 0 and h = 2.32831e-11, the corrector convergence test failed "
    "repeatedly or with |h| = hmin.\n";

struct BadArgument {
  const char* name;
  // Entry 0 of each array is the one varied, which the integrator's messages call component 1.
  double y0_first, abstol_first;  // the first entries; the others are healthy
  int setup_result;
  int solve_result;  // of solve(1.0), when setup gave 0
  std::string error_file;
};
void PrintTo(const BadArgument& c, std::ostream* os) { *os << c.name; }

class BadSetupArgument : public testing::TestWithParam<BadArgument> {};

// The store stays healthy throughout and only the arrays are bad, so the recovery needs no second
// healthy(). A NaN tolerance is refused by setup with -1, while a NaN initial value passes setup
// and makes the solve return -6.
TEST_P(BadSetupArgument, GivesItsResultsAndAFreshSetupWorks) {
  const BadArgument& bad = GetParam();
  ScratchDirectory scratch;
  const std::string errors = scratch.file("errors.log");
  SolverRig rig;
  PropObj* p = rig.store();
  healthy(p, errors);
  double y0[n] = {bad.y0_first, 1.0, 1.0, 1.0};
  double abstol[n] = {bad.abstol_first, 1.0e-10, 1.0e-10, 1.0e-10};
  int setup = 0, solve = 0;
  // Standard error is captured only to keep it out of the test log; these rows have no expectation
  // for it.
  capture_output([&] {
    setup = rig.solver->setup(y0, abstol, nullptr, nullptr);
    if (setup == 0) solve = rig.solver->solve(1.0);
  });
  EXPECT_EQ(setup, bad.setup_result);
  if (setup == 0) {
    EXPECT_EQ(solve, bad.solve_result);
  }
  // Read before the recovery, which runs with the store still naming this same file.
  EXPECT_EQ(file_contents(errors), bad.error_file);

  // Fresh arrays, because y0 and abstol above hold the bad first entry.
  double healthy_y0[n] = {1.0, 1.0, 1.0, 1.0};
  double healthy_abstol[n] = {1.0e-10, 1.0e-10, 1.0e-10, 1.0e-10};
  capture_output([&] {
    rig.solver->free();
    ASSERT_EQ(rig.solver->setup(healthy_y0, healthy_abstol, nullptr, nullptr), 0);
    ASSERT_EQ(rig.solver->solve(1.0), 0);
  });
  expect_decay_solved(rig.solver);
}

// clang-format off
const BadArgument bad_arguments[] = {
  {"NegativeAbsoluteTolerance", 1.0, -1.0e-10, -1, 0, line(im::kMallocBadAbstol)},
  {"NaNAbsoluteTolerance", 1.0, nan, -1, 0, line(im::kMallocAbstolNotFinite)},
  {"InfiniteAbsoluteTolerance", 1.0, inf, -1, 0, line(im::kMallocAbstolNotFinite)},
  // After the failure, the integrator names the component that is not finite.
  {"NaNInitialValue", nan, 1.0e-10, 0, -6,
   corrector_failed_at_start +
       "CVode: not finite: the state at the time reached, t = 0: its component 1 is nan.\n"},
  {"InfiniteInitialValue", std::numeric_limits<double>::infinity(), 1.0e-10, 0, -6,
   corrector_failed_at_start +
       "CVode: not finite: the state at the time reached, t = 0: its component 1 is -nan.\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EachArgument, BadSetupArgument, testing::ValuesIn(bad_arguments),
                         [](const testing::TestParamInfo<BadArgument>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace reliability
