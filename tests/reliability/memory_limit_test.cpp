// Memory that runs out for real: each setup runs in a forked child whose
// address space is capped (setrlimit(RLIMIT_AS)) at every point from below
// its state vectors to beyond everything it needs, so that the failure lands
// in each allocation in turn — the component's vectors, the integrator's
// creation inside SUNDIALS, the linear solver and its Krylov basis. Each
// limit must give a working solver, or setup -1 with one line; never a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "component/component_messages.h"
#include "integrator/cvode_classic.h"
#include "integrator/messages.h"
#include "ports/linear_solver_names.h"
#include "solver_rig.h"
#include "support/address_space_limit.h"
#include "support/scratch_directory.h"

namespace reliability {
namespace {

namespace im = cvode_classic::messages;

struct LimitCase {
  const char* name;
  const char* linear_solver;
  const char* iter;
  int n;
  int maxl;
  unsigned long step_bytes;         // between two limits tried
  std::vector<std::string> lines;   // what a failed setup may say, besides the vectors' line
  bool limits_first_solve = false;  // the limit stays for the first solve
  // KLU analyses and factors the matrix at the first solve, with memory of its
  // own: the solve may then fail with the linear solver's setup failure.
  bool first_factorisation_may_fail = false;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// The address space this process holds, in bytes.
unsigned long address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  return pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
}

enum Outcome { worked = 0, refused = 1, went_wrong = 2, factorisation_failed = 3 };

// In a child: setup under a limit `extra` bytes above what the child holds,
// then a solve to t = 1 (under the same limit when the case says so) checked
// against the exact solution. Its output goes to `log`. The exit status is an
// Outcome, or the signal that ended the child, plus 128.
int setup_under_limit(const LimitCase& c, unsigned long extra, const std::string& log) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) _exit(went_wrong);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    SolverRig rig;
    if (std::string(c.linear_solver) == linear_solvers::Klu::word) rig.use_sparse();
    PropObj* p = rig.store();
    p->setProp("N", c.n);
    p->setProp("LinearSolver", std::string(c.linear_solver));
    p->setProp("iter", std::string(c.iter));
    p->setProp("mupper", 1);
    p->setProp("mlower", 1);
    p->setProp("maxl", c.maxl);
    p->setProp("PrintStats", 0);
    std::vector<double> y0(c.n, 1.0), abstol(c.n, 1e-10);
    if (!address_space::limit_to(address_space_in_use() + extra)) _exit(went_wrong);
    const int result = rig.solver->setup(y0.data(), abstol.data(), nullptr, nullptr);
    std::fflush(nullptr);
    if (result != 0) _exit(result == -1 ? refused : went_wrong);
    if (!c.limits_first_solve) address_space::limit_to(RLIM_INFINITY);
    const int solved = rig.solver->solve(1.0);
    if (solved == cvode_classic::SETUP_FAILURE && c.first_factorisation_may_fail)
      _exit(factorisation_failed);
    if (solved != 0) _exit(went_wrong);
    for (int i = 0; i < c.n; i += c.n / 4) {
      if (std::fabs(rig.solver->get_result_by_index(i) - std::exp(-FaultyDecayProblem::rate(i))) >
          1e-5)
        _exit(went_wrong);
    }
    _exit(worked);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class RealMemoryLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RealMemoryLimit, EveryLimitGivesAWorkingSolverOrSetupMinusOneWithOneLine) {
  if (!address_space::limits_work()) GTEST_SKIP() << "no address-space limit under the sanitizer";
  const LimitCase& c = GetParam();
  ScratchDirectory scratch;
  const std::string log = scratch.file("output");
  char vectors_line[160];
  std::snprintf(vectors_line, sizeof vectors_line, component::messages::kVectorsNotCreated, c.n);
  std::set<std::string> allowed(c.lines.begin(), c.lines.end());
  allowed.insert(std::string(vectors_line) + "\n");
  allowed.insert(std::string(im::kMallocNoMemory) + "\n");

  std::set<std::string> said;
  bool some_worked = false;
  // From below the state vectors up, until the limit leaves enough.
  for (unsigned long step = 0; step <= 100 && !some_worked; ++step) {
    const int outcome = setup_under_limit(c, step * c.step_bytes, log);
    const std::string output = file_contents(log);
    if (outcome == factorisation_failed && c.first_factorisation_may_fail) continue;
    ASSERT_TRUE(outcome == worked || outcome == refused)
        << "limit +" << step << " steps: outcome " << outcome << ", output:\n"
        << output;
    if (outcome == worked) {
      some_worked = true;
      EXPECT_EQ(output, "") << step;
    } else {
      EXPECT_EQ(allowed.count(output), 1u) << "limit +" << step << ":\n" << output;
      said.insert(output);
    }
  }
  EXPECT_TRUE(some_worked);
  // The failures reached the integrator, not only the component's vectors.
  EXPECT_GE(said.size(), 2u);
}

std::vector<LimitCase> limit_cases() {
  const int n = 1 << 15;                 // vectors of 256 KiB
  const unsigned long vector = n * 8ul;  // one step per vector
  return {
      {"Band",
       linear_solvers::Band::word,
       "NEWTON",
       n,
       0,
       vector,
       {std::string(im::kBandNoMemory) + "\n"}},
      {"Diag",
       linear_solvers::Diag::word,
       "NEWTON",
       n,
       0,
       vector,
       {std::string(im::kDiagNoMemory) + "\n"}},
      {"Spgmr",
       linear_solvers::Spgmr::word,
       "NEWTON",
       n,
       0,
       vector,
       {std::string(im::kSpgmrNoMemory) + "\n"}},
      {"SpgmrLargeBasis",
       linear_solvers::Spgmr::word,
       "NEWTON",
       n,
       40,
       2 * vector,
       {std::string(im::kSpgmrNoMemory) + "\n"}},
      {"Functional", linear_solvers::Diag::word, "FUNCTIONAL", n, 0, vector, {}},
      // The matrix (N² entries, 8 MiB) is the largest request here.
      {"Dense",
       linear_solvers::Dense::word,
       "NEWTON",
       1024,
       0,
       256ul << 10,
       {std::string(im::kDenseNoMemory) + "\n"}},
  };
}

INSTANTIATE_TEST_SUITE_P(EachLinearSolver, RealMemoryLimit, ::testing::ValuesIn(limit_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The first solve makes the saved Jacobian, a clone of the matrix, inside
// SUNDIALS, which used it before looking: under a limit between the setup's
// needs and the first solve's the process ended there. Setup now has it
// made, so the same limit refuses setup with the solver's line instead.
std::vector<LimitCase> first_solve_cases() {
  LimitCase dense{"Dense",
                  linear_solvers::Dense::word,
                  "NEWTON",
                  1024,
                  0,
                  256ul << 10,
                  {std::string(im::kDenseNoMemory) + "\n"},
                  true};
  LimitCase band{"Band",
                 linear_solvers::Band::word,
                 "NEWTON",
                 1 << 15,
                 0,
                 256ul << 10,
                 {std::string(im::kBandNoMemory) + "\n"},
                 true};
  // A diagonal pattern of 2^17 entries: 1.5 MiB per matrix.
  char pattern_line[160];
  std::snprintf(pattern_line, sizeof pattern_line, component::messages::kNoPatternMemory, 1L << 17);
  LimitCase klu{"Klu",
                linear_solvers::Klu::word,
                "NEWTON",
                1 << 17,
                0,
                1ul << 20,
                {std::string(im::kKluNoMemory) + "\n", std::string(pattern_line) + "\n"},
                true,
                true};
  return {dense, band, klu};
}

INSTANTIATE_TEST_SUITE_P(FirstSolveUnderTheLimit, RealMemoryLimit,
                         ::testing::ValuesIn(first_solve_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A Krylov dimension above N buys nothing: it is bounded by N, so the largest
// the record allows costs no more than N itself, and gives the same run.
TEST(KrylovDimension, AboveNIsBoundedByN) {
  auto run = [](int maxl, long* lrw) {
    SolverRig rig;
    PropObj* p = rig.store();
    p->setProp("N", 64);
    p->setProp("LinearSolver", std::string(linear_solvers::Spgmr::word));
    p->setProp("maxl", maxl);
    p->setProp("PrintStats", 0);
    std::vector<double> y0(64, 1.0), abstol(64, 1e-10);
    if (rig.solver->setup(y0.data(), abstol.data(), nullptr, nullptr) != 0) return -100;
    const int result = rig.solver->solve(1.0);
    long* iopt = nullptr;
    int length = 0;
    p->getProp("iopt", iopt, &length);
    *lrw = iopt[cvode_classic::SPGMR_LRW];
    return result;
  };
  long at_n = 0, at_most = 0, above_range = 0;
  EXPECT_EQ(run(64, &at_n), 0);
  EXPECT_EQ(run(300000000, &at_most), 0);
  EXPECT_EQ(run(2147483647, &above_range), 0);
  EXPECT_EQ(at_most, at_n);
  EXPECT_EQ(above_range, at_n);
}

// N large enough that a basis of N vectors cannot be had under the limit: the
// attachment says so at setup, at once, instead of the first solve ending
// the process.
TEST(KrylovDimension, ABasisThatCannotBeHadFailsSetupWithOneLine) {
  if (!address_space::limits_work()) GTEST_SKIP() << "no address-space limit under the sanitizer";
  ScratchDirectory scratch;
  const std::string log = scratch.file("output");
  const LimitCase c{"", linear_solvers::Spgmr::word, "NEWTON", 1 << 16, 300000000, 0, {}};
  EXPECT_EQ(setup_under_limit(c, 1ul << 30, log), refused);
  EXPECT_EQ(file_contents(log), std::string(im::kSpgmrNoMemory) + "\n");
}

// A pattern of more entries than memory can hold (N 60000, nnz 3e9: 24 GB
// of columns) is refused with one line; it let std::bad_alloc out of setup.
TEST(SparsePattern, MoreEntriesThanMemoryCanHoldIsOneLine) {
  if (!address_space::limits_work()) GTEST_SKIP() << "no address-space limit under the sanitizer";
  ScratchDirectory scratch;
  const std::string log = scratch.file("output");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    SolverRig rig;
    rig.use_sparse();
    rig.problem.claimed_nnz = 3000000000L;
    PropObj* p = rig.store();
    p->setProp("N", 60000);
    p->setProp("LinearSolver", std::string(linear_solvers::Klu::word));
    p->setProp("PrintStats", 0);
    std::vector<double> y0(60000, 1.0), abstol(60000, 1e-10);
    if (!address_space::limit_to(address_space_in_use() + (1ul << 30))) _exit(went_wrong);
    const int result = rig.solver->setup(y0.data(), abstol.data(), nullptr, nullptr);
    _exit(result == -1 ? refused : went_wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == refused) << status;
  EXPECT_EQ(file_contents(log),
            "Cannot have memory for a sparse pattern of nnz = 3000000000 entries: the solver was "
            "not set up.\n");
}

}  // namespace
}  // namespace reliability
