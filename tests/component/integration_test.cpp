// Integration, the time offset, derivatives and the getters.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "bridge/start_time.h"
#include "harness.h"
#include "integrator/messages.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace halvane_test {
namespace {

using namespace cvode_classic;

// One linear-solver configuration in which every operation of its port is used.
struct SolverCase {
  const char* word;
  // All four cases get the same properties, whether or not their solver has a use for them.
  // Turning UseDefaultJac off brings in the problem's own Dense_Jac and Band_Jac, and a
  // preconditioner type is what makes SPGMR call Precond and Psolve.
  void configure(Harness& h) const {
    h.configure(4, word);
    h.props().setProp("PrintStats", 0);
    h.props().setProp("UseDefaultJac", 0);
    h.props().setProp("pretype", std::string("BOTH"));
  }
};
const SolverCase solver_cases[] = {{"DENSE"}, {"BAND"}, {"DIAG"}, {"SPGMR"}};

// The calls a solve made, after setup's first evaluation.
std::vector<PortCall> calls_of_solve(Harness& h, const SolverCase& c, bool window) {
  RecordingProblem* problem = h.connect_problem_for(c.word);
  c.configure(h);
  std::vector<double> y0 = ones(4), tol = filled(4, 1e-9);
  EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  // Setup evaluates f with whatever offset the previous run left in the global start_time. Its
  // calls are cut off here so that they cannot disturb the comparison of the two runs.
  const size_t from = problem->calls.size();
  // Both forms cover three units of integrator time: the window from 2.0 to 5.0 has the same
  // length as a plain solve to 3.0.
  EXPECT_EQ(window ? h.port->solve(2.0, 5.0) : h.port->solve(3.0), 0);
  return std::vector<PortCall>(problem->calls.begin() + from, problem->calls.end());
}

TEST(TimeOffset, EveryPortOperationOfAWindowSeesTheIntegratorsTimePlusTheStart) {
  for (const SolverCase& c : solver_cases) {
    SCOPED_TRACE(c.word);
    // Each run gets its own harness, so both integrators start from the same state and only the
    // offset differs.
    Harness plain_run, window_run;
    const std::vector<PortCall> plain = calls_of_solve(plain_run, c, false);
    EXPECT_EQ(start_time, 0.0);
    const std::vector<PortCall> window = calls_of_solve(window_run, c, true);
    EXPECT_EQ(start_time, 2.0);
    // The getter reports the integrator's time, 5.0 - 2.0 = 3.0, and not the end of the window.
    EXPECT_EQ(window_run.port->get_t(), 3.0);
    // The problem is autonomous: the integrator takes the same path both times.
    ASSERT_EQ(window.size(), plain.size());
    std::set<std::string> seen;
    for (size_t i = 0; i < plain.size(); ++i) {
      ASSERT_EQ(window[i].op, plain[i].op) << i;
      // The comparison is exact: a call at 0.5 in the plain run has to arrive as 2.5 in the window
      // run. No tolerance is needed because the same addition is done on both sides.
      EXPECT_EQ(window[i].t, plain[i].t + 2.0) << window[i].op << " " << i;
      seen.insert(plain[i].op);
    }
    // Every operation of the port took part.
    const std::set<std::string> expected[] = {
        {"f", "Dense_Jac"}, {"f", "Band_Jac"}, {"f"}, {"f", "Precond", "Psolve"}};
    // The position of c in solver_cases selects the expected set, so the two arrays must keep the
    // same order and c must stay a reference into the array.
    EXPECT_EQ(seen, expected[&c - solver_cases]);
  }
}

TEST(TimeOffset, OneArgumentSolveResetsTheOffsetAndSetupKeepsTheLastOne) {
  Harness h;
  DiagProblem* problem = h.connect("Diag", new DiagProblem);
  h.configure(3, "DIAG");
  h.props().setProp("PrintStats", 0);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  ASSERT_EQ(h.port->solve(2.0, 5.0), 0);
  EXPECT_EQ(start_time, 2.0);
  // setup does not touch the offset: its evaluation is at t0 + 2.0.
  h.port->free();
  // Emptying the record makes calls[0] the evaluation of the second setup.
  problem->calls.clear();
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  ASSERT_EQ(problem->calls.size(), 1u);
  EXPECT_EQ(problem->calls[0].t, 2.0);
  // The one-argument form puts the offset back to zero, which also leaves the global clean for the
  // tests that follow.
  ASSERT_EQ(h.port->solve(1.0), 0);
  EXPECT_EQ(start_time, 0.0);
}

TEST(TimeOffset, SecondWindowIsMeasuredFromTheInitialTime) {
  Harness h;
  h.quiet_dense_problem(3);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  ASSERT_EQ(h.port->solve(2.0, 5.0), 0);
  // The second window ends at integrator time 9.0 - 5.0 = 4.0. The integrator already stands at
  // 3.0 after the first window, so it advances by one unit and not by the four units the window
  // spans.
  ASSERT_EQ(h.port->solve(5.0, 9.0), 0);
  EXPECT_EQ(h.port->get_t(), 4.0);
  EXPECT_EQ(start_time, 5.0);
  long* iopt = nullptr;
  double* ropt = nullptr;
  int length = 0;
  h.props().getProp("iopt", iopt, &length);
  h.props().getProp("ropt", ropt, &length);
  EXPECT_GE(ropt[TCUR], 4.0);  // the integrator's own time, without the offset
  // An internal step may run past the requested 4.0, so TCUR is only bounded. With the offset of
  // 5.0 added it would be at least 9.0, well outside this range.
  EXPECT_LT(ropt[TCUR], 5.0);
}

TEST(Solve, UnusableComponentReturnsMinusNineAndTouchesNothing) {
  Harness h;
  h.connect("DenseJacobian", new DenseProblem);
  // This must come before the first get_PropObj or props() call, because that call loads the
  // defaults and checks them. A later change to the parameter would not reach the store in time.
  h.solver->parameters.N->value = 0;  // rejected by init, without a line
  const std::string err = capture_output([&] { h.port->get_PropObj(); }).err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(h.solver->unusable, 1);
  // The rows after the rejected one were loaded all the same.
  double abstol = 0.0;
  h.props().getProp("abstol", abstol);
  EXPECT_EQ(abstol, 1e-20);
  // A valid N written now does not lift the mark. Setup still succeeds below, and it is solve that
  // refuses.
  h.configure(3, "DENSE");
  h.props().setProp("PrintStats", 0);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  double* y = nullptr;
  int length = 0;
  h.port->get_result(y, length);
  // The solution, the time and the offset get values that no solve would produce, so a write to
  // any of them shows in the checks below.
  y[0] = 42.0;
  h.solver->t = 0.75;
  start_time = 1.25;
  const CapturedOutput output = capture_output([&] {
    EXPECT_EQ(h.port->solve(1.0), -9);
    EXPECT_EQ(h.port->solve(1.0, 2.0), -9);
  });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(start_time, 1.25);
  EXPECT_EQ(h.port->get_t(), 0.75);
  EXPECT_EQ(y[0], 42.0);
  // start_time is global and outlives this harness, so it is put back for later tests.
  start_time = 0.0;
}

TEST(Solve, RejectedDefaultWordIsAnnouncedByTheStoreAndMakesSolveReturnMinusNine) {
  Harness h;
  h.connect("DenseJacobian", new DenseProblem);
  delete h.solver->parameters.itol;
  // XV is not an accepted word. As with N above, the default has to be swapped before anything
  // calls props(), since the store is loaded from the parameters on the first request.
  h.solver->parameters.itol = new StringParameter("itol", "Type of Tolerances", "ITOL", "XV");
  const std::string err =
      capture_output([&] { EXPECT_EQ(h.port->get_PropObj(), h.solver->prop); }).err;
  EXPECT_EQ(err, "Not a valid type of tolerance.  Marking the component unusable.\n");
  EXPECT_EQ(h.solver->unusable, 1);
  // A rejected default still counts as initialized, so the two flags have to be read separately.
  EXPECT_EQ(h.solver->initialized, 1);
  EXPECT_EQ(h.props().getProp("pretype"), 0);    // loaded after the rejection
  h.props().setProp("itol", std::string("SV"));  // mending the word does not clear it
  h.configure(3, "DENSE");
  h.props().setProp("PrintStats", 0);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  EXPECT_EQ(h.port->solve(1.0), -9);
}

TEST(Solve, ResultZeroPrintsNothingAndAFailurePrintsTheErrorStatistics) {
  Harness h;
  h.quiet_dense_problem(3);
  // Allows three internal steps for each solve. That is enough to reach 1e-6 but not 10.0, where
  // the integrator gives up with -3, its result for too much work.
  h.props().setProp("iopt", std::string("MXSTEP"), 3L);
  ScratchDirectory dir;
  h.props().setProp("errfp", dir.file("errors.log"));  // the integrator's own complaint
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-10);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  EXPECT_EQ(capture_output([&] { EXPECT_EQ(h.port->solve(1e-6), 0); }).out, "");
  const std::string out = capture_output([&] { EXPECT_EQ(h.port->solve(10.0), -3); }).out;
  // Searching backwards from position 0 can only match at the start, so this is a prefix check. It
  // holds only because the integrator's own message went to the error file. The statistics appear
  // although PrintStats is 0, since that property does not silence the report of a failure.
  EXPECT_EQ(out.rfind("\nError Statistics.. \n\n\nInteger Statistics.. \n\nNST = ", 0), 0u) << out;
  EXPECT_NE(out.find("\nDense Statistics.. \n\nDENSE_NJE = "), std::string::npos);
  EXPECT_FALSE(file_contents(dir.file("errors.log")).empty());
}

TEST(Solve, BeforeAnySetupThereIsNoIntegrator) {
  Harness h;
  // Going through props() loads the defaults, so the component is usable and solve gets as far as
  // the integrator, giving -1 and not -9. No linear solver is chosen, so the report ends with the
  // section of the default one.
  h.props().setProp("PrintStats", 0);
  // The integrator's own line, then the report of a store nobody has written
  // statistics into yet.
  const CapturedOutput solved = capture_output([&] { EXPECT_EQ(h.port->solve(1.0), -1); });
  EXPECT_EQ(solved.out, std::string(cvode_classic::messages::kCVodeNullMem) +
                            "\n"
                            "\nError Statistics.. \n\n"
                            "\nInteger Statistics.. \n\n"
                            "NST = 0\nNFE = 0\nNSETUPS = 0\nNNI = 0\nNCFN = 0\nQU = 0\nQCUR = 0\n"
                            "LENRW = 0\nLENIW = 0\n"
                            "\nReal Statistics.. \n\n"
                            "HU = 0\nHCUR = 0\nTCUR = 0\nTOLSF = 0\n"
                            "\nDense Statistics.. \n\n"
                            "DENSE_NJE = 0\nDENSE_LRW = 0\nDENSE_LIW = 0\n");
  EXPECT_EQ(solved.err, "");
  // A missing integrator has a different result here: D_k gives -4 where solve gives -1.
  const CapturedOutput derived = capture_output([&] { EXPECT_EQ(h.port->D_k(0.0, 0), -4); });
  EXPECT_EQ(derived.out, std::string(cvode_classic::messages::kDkyNullMem) + "\n");
  EXPECT_EQ(derived.err, "");
}

TEST(Solve, PreconditionerFailuresStopTheIntegrationWithTheirOwnResults) {
  // Each row makes one callback fail. A negative result cannot be recovered from, so the
  // integrator stops at once instead of retrying with a smaller step: -7 comes from Precond and -8
  // from Psolve.
  struct Case {
    int precond, psolve, expected;
  } cases[] = {{-1, 0, -7}, {0, -1, -8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScratchDirectory dir;
    Harness h;
    SpgmrProblem* problem = h.connect("Spgmr", new SpgmrProblem);
    h.configure(3, "SPGMR");
    h.props().setProp("PrintStats", 0);
    h.props().setProp("pretype", std::string("LEFT"));
    h.props().setProp("errfp", dir.file("errors.log"));
    problem->precond_result = c.precond;
    problem->psolve_result = c.psolve;
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    // Setup succeeds in both cases, so the failing callback only matters once solve runs.
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    capture_output([&] { EXPECT_EQ(h.port->solve(1.0), c.expected); });
    EXPECT_FALSE(file_contents(dir.file("errors.log")).empty());
  }
}

TEST(Derivative, FirstCallMakesTheVectorWithTheCurrentSizeAndLaterCallsReuseIt) {
  Harness h;
  h.quiet_dense_problem(3);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-12);
  // The tolerances are tight so that the derivative, which comes from the integrator's
  // interpolating polynomial, agrees with A y to about six digits.
  h.props().setProp("reltol", 1e-10);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  ASSERT_EQ(h.port->solve(2.0, 2.5), 0);
  // D_k takes the integrator's time. The window from 2.0 to 2.5 ends at 0.5 there, and 2.5 would
  // lie outside the last step.
  ASSERT_EQ(h.port->D_k(0.5, 1), 0);
  N_Vector first = h.solver->dky;
  double* dky = nullptr;
  int length = 0;
  h.port->get_dky(dky, length);
  EXPECT_EQ(dky, N_VData(first));
  EXPECT_EQ(length, 3);
  // The first derivative at the end of the window is f there: A y.
  double* y = nullptr;
  h.port->get_result(y, length);
  for (int i = 0; i < 3; ++i) {
    double f = 0.0;
    for (int j = 0; j < 3; ++j) f += coefficient(i, j) * y[j];
    // The small absolute term keeps the bound above zero when f itself is close to zero.
    EXPECT_NEAR(h.port->get_dky_by_index(i), f, 1e-6 * std::fabs(f) + 1e-12);
  }
  ASSERT_EQ(h.port->D_k(0.5, 0), 0);
  EXPECT_EQ(h.solver->dky, first);
  // The derivative of order zero is the solution itself, so it has to match the stored y. The same
  // vector now holds this result and the first derivative is gone.
  EXPECT_NEAR(h.port->get_dky_by_index(0), y[0], 1e-12);
  // The integrator's complaints go to standard output: no error file is set.
  capture_output([&] {
    EXPECT_LT(h.port->D_k(0.5, 9), 0);   // above the current order
    EXPECT_LT(h.port->D_k(50.0, 0), 0);  // outside the last step
  });
}

TEST(Getters, SolutionStorageIsHandedOutAndStaysTheSameAcrossSolves) {
  Harness h;
  h.quiet_dense_problem(3);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  double* first = nullptr;
  int length = 0;
  h.port->get_result(first, length);
  EXPECT_EQ(first, N_VData(h.solver->y));
  EXPECT_EQ(length, 3);
  for (double tout : {0.5, 1.0}) {
    ASSERT_EQ(h.port->solve(tout), 0);
    double* values = nullptr;
    h.port->get_result(values, length);
    EXPECT_EQ(values, first);
    EXPECT_EQ(h.port->get_t(), tout);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.port->get_result_by_index(i), values[i]);
  }
  // The pointer leads to the solver's own storage, so these writes replace the solution. They come
  // after the last solve for that reason. The expected 3.0 shows that get_max compares magnitudes,
  // as the largest signed value is 2.0.
  first[0] = 1.0;
  first[1] = -3.0;
  first[2] = 2.0;
  EXPECT_EQ(h.port->get_max(), 3.0);
}

TEST(Getters, WithoutAVectorOrOutsideItThereIsNothingToRead) {
  Harness h;
  h.quiet_dense_problem(3);
  // A pointer that is not null, like the length of 5 below, proves that the getters overwrite
  // their arguments when there is no vector, rather than leaving them alone.
  static double sentinel = 0.0;
  auto check_absent = [&] {
    double* values = &sentinel;
    int length = 5;
    h.port->get_result(values, length);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(length, 0);
    values = &sentinel;
    length = 5;
    h.port->get_dky(values, length);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(std::isnan(h.port->get_result_by_index(0)));
    EXPECT_TRUE(std::isnan(h.port->get_dky_by_index(0)));
    EXPECT_TRUE(std::isnan(h.port->get_max()));
  };
  check_absent();  // before setup
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  ASSERT_EQ(h.port->solve(0.5), 0);
  // Creates the derivative vector. Without it the derivative reads below would give NaN because
  // the vector is absent, and the index check would go untested.
  ASSERT_EQ(h.port->D_k(0.5, 1), 0);
  // For three values these are the index just below the range, the first one past it and one far
  // beyond.
  for (int i : {-1, 3, 1000}) {
    EXPECT_TRUE(std::isnan(h.port->get_result_by_index(i))) << i;
    EXPECT_TRUE(std::isnan(h.port->get_dky_by_index(i))) << i;
  }
  h.port->free();
  check_absent();  // after free
  // After free there is no integrator either.
  capture_output([&] { EXPECT_EQ(h.port->solve(1.0), -1); });
  EXPECT_EQ(h.port->D_k(0.5, 0), -4);
}

}  // namespace
}  // namespace halvane_test
