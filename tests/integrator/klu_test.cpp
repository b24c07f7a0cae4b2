// KLU through the classic layer against SUNDIALS' KLU called directly, on
// Robertson's kinetics with its Jacobian in compressed-sparse-row form, and
// the layer's refusals of a bad pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "error_file.h"
#include "integrator/integrator_record.h"
#include "integrator/messages.h"
#include "problems.h"
#include "runs.h"

namespace integrator_test {
namespace {

namespace cc = cvode_classic;
namespace msg = cvode_classic::messages;

// Robertson's Jacobian has every entry: a full 3 by 3 pattern.
const long kStarts[] = {0, 3, 6, 9};
// Row i owns the entries from kStarts[i] up to but not including kStarts[i + 1], with its columns
// in rising order.
const long kColumns[] = {0, 1, 2, 0, 1, 2, 0, 1, 2};

// The dense Jacobian's entries, row by row, into the sparse values.
void fill(const double* y, double* values) {
  // The dense Jacobian is written by column, through one pointer per column, while the sparse
  // values run by row. The entry in row 1, column 2 is read from cols[2][1] and goes to values[5].
  double a[3][3] = {};
  double* cols[3] = {a[0], a[1], a[2]};
  robertson_jac(0.0, y, cols, 3, nullptr);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) values[3 * i + j] = cols[j][i];
  }
}
// Counts the classic callback's calls, to be compared with the counter the layer reports.
int sparse_calls = 0;
void classic_sparse_jac(int, cc::SparseMat J, double, N_Vector y, N_Vector, N_Vector, double,
                        void*) {
  ++sparse_calls;
  // The pattern is in place on entry, and every value is zero.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(SM_INDEXPTRS_S(J)[k], kStarts[k]);
  // Checked on every evaluation and not just the first, so a pattern or value left behind by an
  // earlier factorization would show up here.
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(SM_INDEXVALS_S(J)[k], kColumns[k]);
    EXPECT_EQ(SM_DATA_S(J)[k], 0.0);
  }
  fill(cc::N_VData(y), SM_DATA_S(J));
}
// Writes the pattern along with the values each time, since nothing else in the reference run sets
// it. Both callbacks share fill, so the two runs get identical entries.
int reference_sparse_jac(sunrealtype, N_Vector y, N_Vector, SUNMatrix J, void*, N_Vector, N_Vector,
                         N_Vector) {
  for (int k = 0; k < 4; ++k) SM_INDEXPTRS_S(J)[k] = kStarts[k];
  for (int k = 0; k < 9; ++k) SM_INDEXVALS_S(J)[k] = kColumns[k];
  fill(NV_DATA_S(y), SM_DATA_S(J));
  return 0;
}

// Gives twelve times, 0.4, 4, 40 and so on up to 4e10. The bound of 5e10 lies clear of the last
// one, so rounding in the repeated products cannot drop it or let 4e11 in.
std::vector<double> robertson_outputs() {
  std::vector<double> t;
  for (double tout = 0.4; tout < 5e10; tout *= 10.0) t.push_back(tout);
  return t;
}

TEST(KluRobertson, MatchesSundialsKluCalledDirectly) {
  const std::vector<double> y0{1.0, 0.0, 0.0};
  ClassicRun classic(classic_rhs<robertson_rhs>, nullptr, 0.0, y0, robertson_method());
  ASSERT_EQ(cc::CVKlu(classic.mem(), 9, kStarts, kColumns, classic_sparse_jac, nullptr),
            cc::LIN_SUCCESS);
  // Reset before the run, so that only evaluations made while integrating are counted.
  sparse_calls = 0;

  // Freed after the reference's integrator, which refers to them.
  struct Objects {
    SUNMatrix A = nullptr;
    SUNLinearSolver ls = nullptr;
    ~Objects() {
      // The solver is freed before the matrix it was created with.
      SUNLinSolFree(ls);
      SUNMatDestroy(A);
    }
  } objects;
  ReferenceRun reference(reference_rhs<robertson_rhs>, nullptr, 0.0, y0, robertson_method());
  // The matrix and solver use the context of the reference's own vector, as SUNDIALS objects that
  // work together should share one.
  objects.A = SUNSparseMatrix(3, 3, 9, CSR_MAT, reference.y()->sunctx);
  objects.ls = SUNLinSol_KLU(reference.y(), objects.A, reference.y()->sunctx);
  ASSERT_EQ(CVodeSetLinearSolver(reference.mem(), objects.ls, objects.A), CVLS_SUCCESS);
  ASSERT_EQ(CVodeSetJacFn(reference.mem(), reference_sparse_jac), CVLS_SUCCESS);

  const Outcome a = classic.run(robertson_outputs());
  const Outcome b = reference.run(robertson_outputs());
  EXPECT_EQ(a.last_result, cc::SUCCESS);
  expect_same_run(a, b);
  long nje = 0;
  CVodeGetNumJacEvals(reference.mem(), &nje);
  // Three counts must agree: the layer's statistic, the calls seen by the callback and SUNDIALS'
  // own number. The check for more than zero keeps them from agreeing merely because no Jacobian
  // was evaluated.
  EXPECT_EQ(classic.iopt()[cc::KLU_NJE], nje);
  EXPECT_EQ(sparse_calls, nje);
  EXPECT_GT(nje, 0);
}

// One call to CVKlu that must be refused, with line as the complete expected text of the error
// file, newline included.
struct BadPattern {
  const char* name;
  long nnz;
  std::vector<long> starts, columns;
  bool null_jac;
  std::string line;
};
// Test output names the case, not the bytes of the record.
void PrintTo(const BadPattern& c, std::ostream* os) { *os << c.name; }

// The system has N = 3, so four row starts are needed and at most 9 entries fit. Each record
// breaks one rule and keeps the others, so the expected line names the cause. NoEntries still
// lists a column, so that the pointer passed is not null and the count alone is at fault.
const BadPattern bad_patterns[] = {
    {"NoEntries", 0, {0, 0, 0, 0}, {0}, false, std::string(msg::kKluBadNnz) + "\n"},
    {"MoreThanNByN",
     10,
     {0, 3, 6, 9},
     {0, 1, 2, 0, 1, 2, 0, 1, 2},
     false,
     std::string(msg::kKluBadNnz) + "\n"},
    {"NoJacobian",
     9,
     {0, 3, 6, 9},
     {0, 1, 2, 0, 1, 2, 0, 1, 2},
     true,
     std::string(msg::kKluNullJac) + "\n"},
    {"FirstRowStartNotZero",
     9,
     {1, 3, 6, 9},
     {0, 1, 2, 0, 1, 2, 0, 1, 2},
     false,
     "CVKlu: row_starts[0] = 1: the row starts must begin at 0 and never fall.\n"},
    {"RowStartsFall",
     9,
     {0, 3, 2, 9},
     {0, 1, 2, 0, 1, 2, 0, 1, 2},
     false,
     "CVKlu: row_starts[2] = 2: the row starts must begin at 0 and never fall.\n"},
    {"MoreEntriesThanDeclared",
     3,
     {0, 1, 2, 4},
     {0, 1, 1, 2},
     false,
     "CVKlu: the pattern has 4 entries, more than nnz = 3.\n"},
    {"ColumnOutsideTheMatrix",
     3,
     {0, 1, 2, 3},
     {0, 3, 2},
     false,
     "CVKlu: row 1 has column 3, outside 0..N-1 or not above the one before.\n"},
    {"NegativeColumn",
     3,
     {0, 1, 2, 3},
     {0, -1, 2},
     false,
     "CVKlu: row 1 has column -1, outside 0..N-1 or not above the one before.\n"},
    {"ColumnsNotRising",
     4,
     {0, 2, 3, 4},
     {1, 0, 1, 2},
     false,
     "CVKlu: row 0 has column 0, outside 0..N-1 or not above the one before.\n"},
};

class KluRefusal : public ::testing::TestWithParam<BadPattern> {};

// The whole error file is compared, so a second message after the refusal would fail the test too.
TEST_P(KluRefusal, GivesIllegalInputAndOneLine) {
  const BadPattern& c = GetParam();
  ErrorFile errfp;
  ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                 errfp.get());
  EXPECT_EQ(cc::CVKlu(run.mem(), c.nnz, c.starts.data(), c.columns.data(),
                      c.null_jac ? nullptr : classic_sparse_jac, nullptr),
            cc::LIN_ILL_INPUT);
  EXPECT_EQ(errfp.contents(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Each, KluRefusal, ::testing::ValuesIn(bad_patterns),
                         [](const ::testing::TestParamInfo<BadPattern>& info) {
                           return std::string(info.param.name);
                         });

// J = I / gamma, so that the Newton matrix I - gamma J is zero: KLU cannot
// factor it.
void* singular_mem = nullptr;
// With gamma = 0.5 each diagonal value is 2, and 1 - 0.5 * 2 = 0. The pattern is purely diagonal,
// so the i-th stored value is the entry (i, i).
void singular_jac(int N, cc::SparseMat J, double, N_Vector, N_Vector, N_Vector, double, void*) {
  sunrealtype gamma = 1.0;
  // The current gamma is not among the callback's arguments, so it is fetched from SUNDIALS
  // through the integrator record behind the layer's memory pointer.
  CVodeGetCurrentGamma(static_cast<cc::detail::IntegratorRecord*>(singular_mem)->cvode, &gamma);
  for (int i = 0; i < N; ++i) SM_DATA_S(J)[i] = 1.0 / gamma;
}

TEST(KluSingular, ASingularNewtonMatrixEndsTheSolveWithAFailureAndSundialsLine) {
  ErrorFile errfp;
  ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                 errfp.get());
  // Must be set before CVode is called, because the Jacobian callback reads it during the first
  // step.
  singular_mem = run.mem();
  const long diagonal[] = {0, 1, 2};
  const long starts[] = {0, 1, 2, 3};
  ASSERT_EQ(cc::CVKlu(run.mem(), 3, starts, diagonal, singular_jac, nullptr), cc::LIN_SUCCESS);
  double t = 0.0;
  EXPECT_EQ(cc::CVode(run.mem(), 0.4, run.y(), &t, cc::NORMAL), cc::SETUP_FAILURE);
  // The time in the message is still 0, as the failure comes before any step has been completed.
  EXPECT_EQ(
      errfp.contents(),
      "[CVODE ERROR] CVode: At t = 0, the setup routine failed in an unrecoverable manner.\n");
}

// y1' = y2, y2' = -y1: a Jacobian with nothing on its diagonal. The pattern
// may leave the diagonal out: SUNDIALS adds it when it forms I - gamma J, and
// the solution is right.
void oscillator_rhs(double, const double* y, double* ydot, long, void*) {
  // From the start (1, 0) the exact solution is y1 = cos t and y2 = -sin t, which the test below
  // compares against.
  ydot[0] = y[1];
  ydot[1] = -y[0];
}
// One entry per row: row 0 holds column 1 and row 1 holds column 0.
const long kOffDiagonalStarts[] = {0, 1, 2};
const long kOffDiagonalColumns[] = {1, 0};
// Only values are stored, in the order of the pattern given to CVKlu, which the layer has already
// put in place.
void oscillator_sparse_jac(int, cc::SparseMat J, double, N_Vector, N_Vector, N_Vector, double,
                           void*) {
  SM_DATA_S(J)[0] = 1.0;   // (0, 1)
  SM_DATA_S(J)[1] = -1.0;  // (1, 0)
}

TEST(KluPattern, WithoutItsDiagonalIsAcceptedAndTheRunIsRight) {
  // The tolerances are much tighter than the 1e-6 allowed below, because they bound the error of a
  // single step and the errors add up until t = 5.
  Method method;
  method.reltol = 1e-8;
  method.abstol = {1e-10};
  ClassicRun run(classic_rhs<oscillator_rhs>, nullptr, 0.0, {1.0, 0.0}, method);
  ASSERT_EQ(cc::CVKlu(run.mem(), 2, kOffDiagonalStarts, kOffDiagonalColumns,
                      oscillator_sparse_jac, nullptr),
            cc::LIN_SUCCESS);
  const Outcome out = run.run({1.0, 2.0, 5.0});
  ASSERT_EQ(out.last_result, cc::SUCCESS);
  // Without this check a run with too few outputs could pass, since the loop only covers the times
  // that were recorded.
  ASSERT_EQ(out.solutions.size(), 3u);
  for (size_t k = 0; k < out.times.size(); ++k) {
    EXPECT_NEAR(out.solutions[k][0], std::cos(out.times[k]), 1e-6) << out.times[k];
    EXPECT_NEAR(out.solutions[k][1], -std::sin(out.times[k]), 1e-6) << out.times[k];
  }
  EXPECT_GT(run.iopt()[cc::KLU_NJE], 0);
}

}  // namespace
}  // namespace integrator_test
