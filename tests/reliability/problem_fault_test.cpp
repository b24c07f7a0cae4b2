// A problem component that misbehaves: a right-hand side or Jacobian that
// produces NaN or throws, preconditioner calls that fail (recoverably or not)
// or throw. Each gives a failure result or passes the problem's own exception
// on, never a success with a wrong answer, and afterwards free and a fresh
// setup with a healthy problem integrate correctly and every acquired port is
// released once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "ports/linear_solver_names.h"
#include "solver_rig.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace reliability {
namespace {

constexpr int n = 4;
// What a call gave: its result, or `threw` when the problem's exception passed out.
constexpr int threw = 100;

struct ProblemFaultCase {
  const char* name;
  const char* linear_solver;
  int use_default_jacobian;
  std::function<void(FaultyDecayProblem&)> arm;
  int setup_result;
  int solve_result;  // of solve(1.0), when setup gave 0
};
void PrintTo(const ProblemFaultCase& c, std::ostream* os) { *os << c.name; }

int setup(SolverRig& rig) {
  double y0[n] = {1.0, 1.0, 1.0, 1.0};
  double abstol[n] = {1.0e-10, 1.0e-10, 1.0e-10, 1.0e-10};
  return rig.solver->setup(y0, abstol, nullptr, nullptr);
}

template <typename Call>
int outcome(Call call) {
  int result = 0;
  capture_output([&] {
    try {
      result = call();
    } catch (const ProblemFault&) {
      result = threw;
    }
  });
  return result;
}

class MisbehavingProblem : public testing::TestWithParam<ProblemFaultCase> {};

TEST_P(MisbehavingProblem, FailsLoudlyAndTheSolverRecovers) {
  const ProblemFaultCase& c = GetParam();
  SolverRig rig;
  PropObj* p = rig.store();
  p->setProp("N", n);
  p->setProp("LinearSolver", std::string(c.linear_solver));
  p->setProp("pretype", std::string("LEFT"));
  p->setProp("UseDefaultJac", c.use_default_jacobian);
  p->setProp("PrintStats", 0);
  c.arm(rig.problem);

  const int setup_result = outcome([&] { return setup(rig); });
  EXPECT_EQ(setup_result, c.setup_result);
  if (setup_result == 0) {
    EXPECT_EQ(outcome([&] { return rig.solver->solve(1.0); }), c.solve_result);
  }

  rig.problem.heal();
  capture_output([&] { rig.solver->free(); });
  ASSERT_EQ(setup(rig), 0);
  ASSERT_EQ(outcome([&] { return rig.solver->solve(1.0); }), 0);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(rig.solver->get_result_by_index(i), std::exp(-FaultyDecayProblem::rate(i)), 1e-6);
  EXPECT_TRUE(rig.problem.complaints.empty());
  rig.release();
  for (const char* port : problem_port_names)
    EXPECT_EQ(rig.services.getPortCalls(port), rig.services.releasePortCalls(port)) << port;
}

void nan_rhs_from(FaultyDecayProblem& p, int after) { p.rhs = {Fault::nan, after}; }
void throwing_rhs_from(FaultyDecayProblem& p, int after) { p.rhs = {Fault::exception, after}; }

// clang-format off
const ProblemFaultCase problem_faults[] = {
  // The evaluation at creation is not examined; the first step meets the NaN.
  {"DenseNaNRhsAtOnce", linear_solvers::Dense::word, 1, [](FaultyDecayProblem& p) { nan_rhs_from(p, 0); }, 0, -6},
  {"DenseNaNRhsLater", linear_solvers::Dense::word, 1, [](FaultyDecayProblem& p) { nan_rhs_from(p, 20); }, 0, -6},
  {"BandNaNRhsLater", linear_solvers::Band::word, 1, [](FaultyDecayProblem& p) { nan_rhs_from(p, 20); }, 0, -6},
  {"DiagNaNRhsLater", linear_solvers::Diag::word, 1, [](FaultyDecayProblem& p) { nan_rhs_from(p, 20); }, 0, -6},
  {"SpgmrNaNRhsLater", linear_solvers::Spgmr::word, 1, [](FaultyDecayProblem& p) { nan_rhs_from(p, 20); }, 0, -6},
  {"RhsThrowsAtCreation", linear_solvers::Dense::word, 1, [](FaultyDecayProblem& p) { throwing_rhs_from(p, 0); },
   threw, 0},
  {"DenseRhsThrowsLater", linear_solvers::Dense::word, 1, [](FaultyDecayProblem& p) { throwing_rhs_from(p, 20); }, 0,
   threw},
  {"SpgmrRhsThrowsLater", linear_solvers::Spgmr::word, 1, [](FaultyDecayProblem& p) { throwing_rhs_from(p, 20); }, 0,
   threw},
  {"DenseJacobianNaN", linear_solvers::Dense::word, 0, [](FaultyDecayProblem& p) { p.jacobian = {Fault::nan, 0}; }, 0,
   -6},
  {"DenseJacobianThrows", linear_solvers::Dense::word, 0,
   [](FaultyDecayProblem& p) { p.jacobian = {Fault::exception, 1}; }, 0, threw},
  {"BandJacobianNaN", linear_solvers::Band::word, 0, [](FaultyDecayProblem& p) { p.jacobian = {Fault::nan, 0}; }, 0,
   -6},
  {"BandJacobianThrows", linear_solvers::Band::word, 0, [](FaultyDecayProblem& p) { p.jacobian = {Fault::exception, 0}; },
   0, threw},
  {"PrecondUnrecoverable", linear_solvers::Spgmr::word, 1, [](FaultyDecayProblem& p) { p.precond = {-1, false, 0}; },
   0, -7},
  {"PrecondUnrecoverableLater", linear_solvers::Spgmr::word, 1, [](FaultyDecayProblem& p) { p.precond = {-1, false, 2}; },
   0, -7},
  {"PrecondAlwaysRecoverable", linear_solvers::Spgmr::word, 1, [](FaultyDecayProblem& p) { p.precond = {1, false, 0}; },
   0, -6},
  {"PrecondThrows", linear_solvers::Spgmr::word, 1, [](FaultyDecayProblem& p) { p.precond = {0, true, 0}; }, 0, threw},
  {"PsolveUnrecoverable", linear_solvers::Spgmr::word, 1, [](FaultyDecayProblem& p) { p.psolve = {-1, false, 0}; },
   0, -8},
  // Every retry meets the same recoverable failure, with ever smaller steps.
  {"PsolveAlwaysRecoverable", linear_solvers::Spgmr::word, 1, [](FaultyDecayProblem& p) { p.psolve = {1, false, 0}; },
   0, -3},
  {"PsolveThrows", linear_solvers::Spgmr::word, 1, [](FaultyDecayProblem& p) { p.psolve = {0, true, 3}; }, 0, threw},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EachFault, MisbehavingProblem, testing::ValuesIn(problem_faults),
                         [](const testing::TestParamInfo<ProblemFaultCase>& info) {
                           return info.param.name;
                         });

// A sparse Jacobian that lies about its pattern, in a child: its heap was
// corrupted (the process aborted, or wrote past the pattern's room) before
// the pattern was checked after the problem's calls.
struct PatternLieCase {
  const char* name;
  PatternLie lie;
  std::string error_file;  // exact, with the results of setup and solve
};
void PrintTo(const PatternLieCase& c, std::ostream* os) { *os << c.name; }

class LyingSparsePattern : public testing::TestWithParam<PatternLieCase> {};

TEST_P(LyingSparsePattern, OneLineAndACleanFailure) {
  ScratchDirectory scratch;
  const std::string errors = scratch.file("errors");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    SolverRig rig;
    rig.use_sparse();
    PropObj* p = rig.store();
    p->setProp("N", n);
    p->setProp("LinearSolver", std::string(linear_solvers::Klu::word));
    p->setProp("PrintStats", 0);
    p->setProp("errfp", errors);
    rig.problem.pattern_lie = GetParam().lie;
    const int set_up = setup(rig);
    const int solved = set_up == 0 ? rig.solver->solve(1.0) : 0;
    if (FILE* file = std::fopen(errors.c_str(), "a")) {
      std::fprintf(file, "setup %d, solve %d\n", set_up, solved);
      std::fclose(file);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(file_contents(errors), GetParam().error_file);
}

const std::string pattern_changed =
    "CVKlu: the sparse Jacobian function changed the pattern given at setup; it may write the "
    "values only.\n";

INSTANTIATE_TEST_SUITE_P(
    EachLie, LyingSparsePattern,
    testing::Values(
        PatternLieCase{"MoreEntriesThanNnz", PatternLie::more_entries_than_nnz,
                       "CVKlu: the pattern has 6 entries, more than nnz = 4.\nsetup -1, solve 0\n"},
        PatternLieCase{"RowsChangedInTheCall", PatternLie::rows_changed,
                       pattern_changed + "setup 0, solve -7\n"},
        PatternLieCase{"EndPastNnzInTheCall", PatternLie::end_past_nnz,
                       pattern_changed + "setup 0, solve -7\n"}),
    [](const testing::TestParamInfo<PatternLieCase>& info) { return info.param.name; });

// A right-hand side that turns NaN from a finite state: the failure's last
// line says so, and which component, instead of leaving only the step
// failures to read.
TEST(MisbehavingProblemLine, ARightHandSideThatTurnsNaNIsNamedAfterTheFailure) {
  SolverRig rig;
  PropObj* p = rig.store();
  p->setProp("N", n);
  p->setProp("LinearSolver", std::string(linear_solvers::Dense::word));
  p->setProp("PrintStats", 0);
  nan_rhs_from(rig.problem, 20);
  ASSERT_EQ(outcome([&] { return setup(rig); }), 0);
  int result = 0;
  const CapturedOutput out = capture_output([&] { result = rig.solver->solve(1.0); });
  EXPECT_EQ(result, -6);
  const std::string lines =
      "[CVODE ERROR] CVode: At t = 0.000269132 and h = 6.76357e-10, the corrector convergence "
      "test failed repeatedly or with |h| = hmin.\n"
      "CVode: not finite: the right-hand side f(t, y) at the time reached, t = 0.000269132, "
      "from a finite state: its component 3 is nan.\n"
      "\nError Statistics.. \n";
  EXPECT_EQ(out.out.substr(0, lines.size()), lines);
  rig.problem.heal();
  capture_output([&] { rig.solver->free(); });
  rig.release();
}

}  // namespace
}  // namespace reliability
