// Every linear solver, attached in turn to one small problem: it writes
// exactly the iopt positions its published block lists, and every vector
// SUNDIALS clones for it comes from the reserve the layer had first.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <sunmatrix/sunmatrix_sparse.h>

#include "integrator/clone_reserve.h"
#include "integrator/cvode_classic.h"
#include "integrator/linear_solver_statistics.h"
#include "problems.h"
#include "runs.h"

namespace integrator_test {
namespace {

namespace cc = cvode_classic;
namespace positions = cvode_classic::statistics_positions;

// The decay problem's Jacobian is its diagonal, -(i + 1).
const std::vector<long> kDiagonalStarts = [] {
  std::vector<long> s;
  for (long i = 0; i <= kDecayN; ++i) s.push_back(i);
  return s;
}();
const std::vector<long> kDiagonalColumns(kDiagonalStarts.begin(), kDiagonalStarts.end() - 1);
void decay_sparse_jac(int N, cc::SparseMat J, double, N_Vector, N_Vector, N_Vector, double, void*) {
  for (int i = 0; i < N; ++i) SM_DATA_S(J)[i] = -(i + 1.0);
}

struct KindCase {
  const char* name;
  const cc::StatisticsPositions& block;
  int (*attach)(void* mem);
};
// Test output names the case, not the bytes of the record.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

const KindCase kind_cases[] = {
    {"Dense", positions::dense, [](void* m) { return cc::CVDense(m, nullptr, nullptr); }},
    {"Band", positions::band, [](void* m) { return cc::CVBand(m, 1, 1, nullptr, nullptr); }},
    {"Diag", positions::diag, [](void* m) { return cc::CVDiag(m); }},
    {"Spgmr", positions::spgmr,
     [](void* m) {
       return cc::CVSpgmr(m, cc::NONE, cc::CLASSICAL_GS, 0, 0.0, nullptr, nullptr, nullptr);
     }},
    {"Spbcg", positions::spbcgs,
     [](void* m) { return cc::CVSpbcg(m, cc::NONE, 0, 0.0, nullptr, nullptr, nullptr); }},
    {"Sptfqmr", positions::sptfqmr,
     [](void* m) { return cc::CVSptfqmr(m, cc::NONE, 0, 0.0, nullptr, nullptr, nullptr); }},
    // Bases as large as N, restarted.
    {"SpfgmrMaxlAboveN", positions::spfgmr,
     [](void* m) {
       return cc::CVSpfgmr(m, cc::NONE, cc::MODIFIED_GS, 1000, 2, 0.0, nullptr, nullptr, nullptr);
     }},
    {"Pcg", positions::pcg,
     [](void* m) { return cc::CVPcg(m, cc::NONE, 0, 0.0, nullptr, nullptr, nullptr); }},
    {"Klu", positions::klu,
     [](void* m) {
       return cc::CVKlu(m, kDecayN, kDiagonalStarts.data(), kDiagonalColumns.data(),
                        decay_sparse_jac, nullptr);
     }},
};

Method decay_method() {
  Method m;
  m.reltol = 1e-6;
  m.abstol = {1e-10};
  return m;
}

class EachLinearSolver : public ::testing::TestWithParam<KindCase> {};

constexpr long kUntouched = -7;

TEST_P(EachLinearSolver, WritesExactlyThePositionsOfItsBlock) {
  const KindCase& c = GetParam();
  ClassicRun run(classic_rhs<decay_rhs>, nullptr, 0.0, std::vector<double>(kDecayN, 1.0),
                 decay_method());
  ASSERT_EQ(c.attach(run.mem()), cc::LIN_SUCCESS);
  for (int k = cc::LENIW + 1; k < cc::OPT_SIZE; ++k) run.iopt()[k] = kUntouched;
  EXPECT_EQ(run.run({0.5, 1.0}).last_result, cc::SUCCESS);
  std::vector<int> written;
  for (int k = cc::LENIW + 1; k < cc::OPT_SIZE; ++k) {
    if (run.iopt()[k] != kUntouched) written.push_back(k);
  }
  EXPECT_EQ(written, std::vector<int>(c.block.position, c.block.position + c.block.count));
  if (c.block.nje >= 0) {
    EXPECT_GT(run.iopt()[c.block.nje], 0);
  }
}

TEST_P(EachLinearSolver, ClonesOnlyFromAReserve) {
  const long before = cc::detail::unreserved_clones();
  ClassicRun run(classic_rhs<decay_rhs>, nullptr, 0.0, std::vector<double>(kDecayN, 1.0),
                 decay_method());
  ASSERT_EQ(GetParam().attach(run.mem()), cc::LIN_SUCCESS);
  EXPECT_EQ(cc::detail::unreserved_clones() - before, 0) << "attachment";
  EXPECT_EQ(run.run({0.5, 1.0}).last_result, cc::SUCCESS);
  EXPECT_EQ(cc::detail::unreserved_clones() - before, 0) << "solves";
}

INSTANTIATE_TEST_SUITE_P(Each, EachLinearSolver, ::testing::ValuesIn(kind_cases),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace integrator_test
