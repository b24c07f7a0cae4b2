// KLU through the ports: the SparsePort declared only on request, the pattern
// asked once per setup, the values at each evaluation, agreement with the
// dense solver, and setup's refusals of a bad pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "component/component_messages.h"
#include "harness.h"
#include "integrator/messages.h"
#include "ports/CvodeSparsePort.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace halvane_test {
namespace {

// The expected messages of the bad-pattern test contain row 7 and column 8, which follow from this
// size.
constexpr int kN = 8;

// The problem must already be connected, because setup asks it for values. The result is copied
// out since the solver owns the storage behind y.
std::vector<double> solve_with(Harness& h, const char* word) {
  h.configure(kN, word);
  h.props().setProp("PrintStats", 0);
  h.props().setProp("UseDefaultJac", 0);
  h.props().setProp("reltol", 1e-8);
  std::vector<double> y0 = ones(kN), tol = filled(kN, 1e-10);
  EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  EXPECT_EQ(h.port->solve(1.0), 0);
  double* y = nullptr;
  int n = 0;
  h.port->get_result(y, n);
  return std::vector<double>(y, y + n);
}

TEST(Klu, SolvesThroughTheSparsePortAndAgreesWithDense) {
  Harness dense;
  dense.connect_problem_for("DENSE");
  const std::vector<double> reference = solve_with(dense, "DENSE");
  Harness h;
  RecordingProblem* problem = h.connect_problem_for("KLU");
  const std::vector<double> y = solve_with(h, "KLU");
  // The bound is looser than the reltol of 1e-8 because that limits the error of a single step,
  // and such errors add up differently in the two runs.
  for (int i = 0; i < kN; ++i)
    EXPECT_NEAR(y[i], reference[i], 1e-6 * std::fabs(reference[i]) + 1e-8);
  EXPECT_GT(problem->count("Sparse_Jac"), 0);
  EXPECT_TRUE(problem->jacobian_zero_on_entry);
  long* iopt = nullptr;
  int length = 0;
  h.props().getProp("iopt", iopt, &length);
  // The solver's statistic has to equal the number of calls the problem recorded itself.
  EXPECT_EQ(iopt[13], problem->count("Sparse_Jac"));  // KLU_NJE
}

TEST(Klu, SetServicesDoesNotDeclareTheSparsePort) {
  Harness h;
  EXPECT_FALSE(h.solver_services->hasUsesPort("Sparse"));
  auto* sparse = dynamic_cast<CvodeSparsePort*>(h.port);
  ASSERT_NE(sparse, nullptr);
  // The log already holds the calls made while the harness was built, so only entries after this
  // position are compared. Two requests must leave a single registration.
  const size_t before = h.solver_services->calls().size();
  EXPECT_EQ(sparse->use_sparse_jacobian(), 0);
  EXPECT_EQ(sparse->use_sparse_jacobian(), 0);
  EXPECT_EQ(std::vector<std::string>(h.solver_services->calls().begin() + before,
                                     h.solver_services->calls().end()),
            std::vector<std::string>{"registerUsesPort Sparse SparsePort"});
}

TEST(Klu, WithoutUseSparseJacobianSetupRefusesWithOneLine) {
  Harness h;
  h.configure(kN, "KLU");
  std::vector<double> y0 = ones(kN), tol = filled(kN, 1e-10);
  const CapturedOutput out = capture_output(
      [&] { EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), -1); });
  EXPECT_EQ(out.err,
            "Linear solver 8 KLU needs use_sparse_jacobian() before setup, to declare its port "
            "\"Sparse\": the solver was not set up.\n");
  EXPECT_EQ(out.out, "");
  // A refused setup leaves no integrator behind.
  EXPECT_EQ(h.solver->cvode_mem, nullptr);
}

// A problem whose pattern is wrong in one of the ways KLU would not survive.
class BadPatternProblem : public SparseProblem {
 public:
  // Zero stands for the true count of the base class, so a declared count of zero cannot be tried
  // with this class.
  long declared = 0;
  int fault = 0;  // 0 column outside, 1 more entries than declared
  long Sparse_nnz(int N) override { return declared ? declared : SparseProblem::Sparse_nnz(N); }
  void Sparse_pattern(int N, long nnz, long* row_starts, long* columns) override {
    if (fault == 0) {
      SparseProblem::Sparse_pattern(N, nnz, row_starts, columns);
      // The last entry belongs to the last row. For N = 8 the valid columns are 0 to 7, so this
      // puts column 8 into row 7.
      columns[nnz - 1] = N;
    } else {
      // Rows of one entry each, but one more than nnz allows.
      for (int i = 0; i <= N; ++i) row_starts[i] = i < static_cast<int>(nnz) ? i : nnz;
      for (long k = 0; k < nnz; ++k) columns[k] = k;
      // With N = 8 and nnz = 5 the starts are 0, 1, 2, 3, 4, 5, 5, 5 and finally 6. The pattern
      // claims six entries while only five columns were written, so the arrays themselves are not
      // overrun.
      row_starts[N] = nnz + 1;
    }
  }
};

TEST(Klu, ABadPatternRefusesSetupWithTheIntegratorsLine) {
  // The case with -3 relies on the count being refused before the pattern is asked for, since
  // fault 0 would then write to columns[-4].
  struct Case {
    int fault;
    long declared;
    std::string line;
  } cases[] = {
      {0, 0, "CVKlu: row 7 has column 8, outside 0..N-1 or not above the one before.\n"},
      {1, 5, "CVKlu: the pattern has 6 entries, more than nnz = 5.\n"},
      {0, -3, std::string(cvode_classic::messages::kKluBadNnz) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Harness h;
    ScratchDirectory scratch;
    const std::string errfile = scratch.path() + "/errors";
    // The port does not exist until it is requested, so this has to come before the connection
    // below.
    dynamic_cast<CvodeSparsePort*>(h.port)->use_sparse_jacobian();
    auto* problem = h.connect("Sparse", new BadPatternProblem);
    problem->fault = c.fault;
    problem->declared = c.declared;
    h.configure(kN, "KLU");
    h.props().setProp("errfp", errfile);
    std::vector<double> y0 = ones(kN), tol = filled(kN, 1e-10);
    EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), -1);
    EXPECT_EQ(h.solver->cvode_mem, nullptr);
    EXPECT_EQ(file_contents(errfile), c.line);
    // Freeing after a failed setup must be harmless, and afterwards no use of the port may remain
    // open.
    h.port->free();
    EXPECT_EQ(h.solver_services->outstandingUses("Sparse"), 0);
  }
}

}  // namespace
}  // namespace halvane_test
