// Resources that cannot be had. Every allocation that setup makes through the
// integrator layer (the state vectors, the integrator memory, its work vectors,
// the matrix and the linear solver) is made to fail in turn: each failure is
// announced in one line and setup or the first solve fails; free and a fresh
// setup work again, every port is released, and the sanitizer build finds no
// leak. An error file that cannot be opened is
// announced and CVODE's messages go to standard output instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>

#include "component/component_messages.h"
#include "integrator/fault_injection.h"
#include "integrator/messages.h"
#include "properties/store_messages.h"
#include "solver_rig.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace reliability {
namespace {

namespace im = cvode_classic::messages;
namespace sm = properties::messages;
using cvode_classic::fault_injection::fail_allocation_after;

constexpr int n = 4;
// Far more allocations than any setup makes.
constexpr int allocation_budget = 40;

// Disarms the hook however the test ends.
struct Disarm {
  ~Disarm() { fail_allocation_after(-1); }
};

void configure(PropObj* p, const char* linear_solver, const char* iter) {
  p->setProp("N", n);
  p->setProp("LinearSolver", std::string(linear_solver));
  p->setProp("iter", std::string(iter));
  p->setProp("PrintStats", 0);
}

int setup(SolverRig& rig) {
  double y0[n] = {1.0, 1.0, 1.0, 1.0};
  double abstol[n] = {1.0e-10, 1.0e-10, 1.0e-10, 1.0e-10};
  return rig.solver->setup(y0, abstol, nullptr, nullptr);
}

void expect_decay_solved(SolverRig& rig) {
  int result = -100;
  capture_output([&] { result = rig.solver->solve(1.0); });
  ASSERT_EQ(result, 0);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(rig.solver->get_result_by_index(i), std::exp(-FaultyDecayProblem::rate(i)), 1e-6);
}

struct AllocationCase {
  const char* name;
  const char* linear_solver;
  const char* iter;
  // The line of a failed linear-solver allocation; null under functional
  // iteration, which attaches no linear solver.
  const char* linear_solver_line;
};
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class AllocationFailureInSetup : public testing::TestWithParam<AllocationCase> {};

// The allocations come in this order: the three state vectors, then the
// integrator (its record, memory, work vectors), then the linear solver
// (matrix, solver). Each failure is announced in one line and setup returns -1.
TEST_P(AllocationFailureInSetup, FailsLoudlyAndLeavesTheSolverReusable) {
  const AllocationCase& c = GetParam();
  Disarm disarm;
  std::set<std::string> lines;
  int first_success = -1;
  for (int k = 0; k < allocation_budget; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
    SolverRig rig;
    configure(rig.store(), c.linear_solver, c.iter);
    int result = -100;
    fail_allocation_after(k);
    CapturedOutput out = capture_output([&] { result = setup(rig); });
    fail_allocation_after(-1);
    const std::string said = out.out + out.err;
    if (result == 0 && said.empty()) {
      if (first_success < 0) first_success = k;
      expect_decay_solved(rig);
    } else {
      EXPECT_LT(first_success, 0) << "setup succeeded with fewer allocations allowed";
      lines.insert(said);
      EXPECT_EQ(result, -1);
      capture_output([&] { rig.solver->free(); });
      ASSERT_EQ(setup(rig), 0);
      expect_decay_solved(rig);
    }
    EXPECT_TRUE(rig.problem.complaints.empty());
    rig.release();
    for (const char* port : problem_port_names)
      EXPECT_EQ(rig.services.getPortCalls(port), rig.services.releasePortCalls(port)) << port;
  }
  ASSERT_GT(first_success, 0) << "no allocation budget let setup succeed";
  char vectors_line[256];
  std::snprintf(vectors_line, sizeof vectors_line, component::messages::kVectorsNotCreated, n);
  std::set<std::string> expected = {std::string(vectors_line) + "\n",
                                    std::string(im::kMallocNoMemory) + "\n"};
  if (c.linear_solver_line) expected.insert(std::string(c.linear_solver_line) + "\n");
  EXPECT_EQ(lines, expected);
}

const AllocationCase allocation_cases[] = {
    {"DenseNewton", "DENSE", "NEWTON", im::kDenseNoMemory},
    {"BandNewton", "BAND", "NEWTON", im::kBandNoMemory},
    {"DiagNewton", "DIAG", "NEWTON", im::kDiagNoMemory},
    {"SpgmrNewton", "SPGMR", "NEWTON", im::kSpgmrNoMemory},
    {"DenseFunctional", "DENSE", "FUNCTIONAL", nullptr},
};
INSTANTIATE_TEST_SUITE_P(EachLinearSolver, AllocationFailureInSetup,
                         testing::ValuesIn(allocation_cases),
                         [](const testing::TestParamInfo<AllocationCase>& info) {
                           return info.param.name;
                         });

// The derivative vector of D_k is made on its first call: when it cannot be
// had, CVODE is handed no vector and says so, and the next D_k makes it.
TEST(AllocationFailureInDk, ReportsTheMissingVectorAndTheNextCallMakesIt) {
  Disarm disarm;
  SolverRig rig;
  configure(rig.store(), "DENSE", "NEWTON");
  ASSERT_EQ(setup(rig), 0);
  expect_decay_solved(rig);
  int result = 0;
  fail_allocation_after(0);
  capture_output([&] { result = rig.solver->D_k(1.0, 1); });
  fail_allocation_after(-1);
  EXPECT_EQ(result, -3);
  ASSERT_EQ(rig.solver->D_k(1.0, 1), 0);
  double* dky = nullptr;
  int length = 0;
  rig.solver->get_dky(dky, length);
  ASSERT_EQ(length, n);
  for (int i = 0; i < n; ++i) {
    double rate = FaultyDecayProblem::rate(i);
    EXPECT_NEAR(dky[i], -rate * std::exp(-rate), 1e-4);
  }
}

// "a+" creates missing files but not missing directories.
TEST(ErrorFileThatCannotBeOpened, IsAnnouncedAndCvodesMessagesGoToStandardOutput) {
  ScratchDirectory scratch;
  SolverRig rig;
  PropObj* p = rig.store();
  configure(p, "DENSE", "NEWTON");
  // A working file first: the failed open replaces it, it does not keep it.
  const std::string good = scratch.file("errors.log");
  p->setProp("errfp", good);
  CapturedOutput opened = capture_output(
      [&] { EXPECT_EQ(p->setProp("errfp", scratch.file("missing/errors.log")), 0); });
  EXPECT_EQ(opened.err, std::string(sm::kErrfpOpenFailed) + sm::kErrfpFallback + "\n");
  EXPECT_EQ(opened.out, "");
  FILE* file = reinterpret_cast<FILE*>(0x1);
  p->getProp("errfp", file);
  EXPECT_EQ(file, nullptr);

  p->setProp("reltol", -1.0);
  int result = 0;
  CapturedOutput refused = capture_output([&] { result = setup(rig); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(refused.out, std::string(im::kMallocBadReltol) + "\n");
  EXPECT_EQ(refused.err, "");
  EXPECT_EQ(file_contents(good), "");
}

}  // namespace
}  // namespace reliability
