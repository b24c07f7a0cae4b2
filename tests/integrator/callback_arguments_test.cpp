// What the classic callbacks receive: the classic arguments SUNDIALS' own
// callbacks do not have, the data pointers passed through, and a zeroed matrix.
#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <vector>

#include <sunmatrix/sunmatrix_band.h>

#include "integrator/cvode_classic.h"
#include "problems.h"
#include "runs.h"

namespace integrator_test {
namespace {

namespace cc = cvode_classic;

int f_data_tag = 0;
int jac_data_tag = 0;

// What a callback saw, checked after the run.
struct Seen {
  int calls = 0;
  bool arguments_ok = true;
  bool zero_on_entry = true;
  std::set<int> lr;
};
Seen seen;

bool distinct_work_vectors(int N, N_Vector a, N_Vector b, N_Vector c) {
  return a && b && c && a != b && b != c && a != c && cc::N_VLength(a) == N &&
         cc::N_VLength(b) == N && cc::N_VLength(c) == N;
}

bool positive_weights(int N, N_Vector ewt) {
  if (!ewt || cc::N_VLength(ewt) != N) return false;
  for (int i = 0; i < N; ++i) {
    if (!(cc::N_VData(ewt)[i] > 0.0)) return false;
  }
  return true;
}

void robertson_with_data(int N, double t, N_Vector y, N_Vector ydot, void* data) {
  if (data != &f_data_tag) seen.arguments_ok = false;
  classic_rhs<robertson_rhs>(N, t, y, ydot, nullptr);
}

void checking_dense_jac(int N, cc::DenseMat J, cc::RhsFn f, void* f_data, double t, N_Vector y,
                        N_Vector fy, N_Vector ewt, double h, double uround, void* jac_data,
                        long* nfe, N_Vector v1, N_Vector v2, N_Vector v3) {
  ++seen.calls;
  seen.arguments_ok = seen.arguments_ok && N == 3 && J->size == 3 && f == robertson_with_data &&
                      f_data == &f_data_tag && jac_data == &jac_data_tag && nfe && h > 0.0 &&
                      uround == DBL_EPSILON && positive_weights(N, ewt) && fy &&
                      cc::N_VLength(y) == 3 && distinct_work_vectors(N, v1, v2, v3) && ewt != v1 &&
                      ewt != v2 && ewt != v3;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) seen.zero_on_entry = seen.zero_on_entry && J->data[j][i] == 0.0;
  // The classic f may be called through the pointer handed over.
  f(N, t, y, v1, f_data);
  *nfe += 1;
  robertson_jac(t, cc::N_VData(y), J->data, N, nullptr);
}

TEST(CallbackArguments, DenseJacobianGetsTheClassicArguments) {
  seen = Seen{};
  Method m;
  m.abstol = {1e-8, 1e-14, 1e-6};
  ClassicRun run(robertson_with_data, &f_data_tag, 0.0, {1.0, 0.0, 0.0}, m);
  ASSERT_EQ(cc::CVDense(run.mem(), checking_dense_jac, &jac_data_tag), cc::LIN_SUCCESS);
  EXPECT_EQ(run.run({0.4, 4.0, 40.0}).last_result, cc::SUCCESS);
  EXPECT_GT(seen.calls, 1);
  EXPECT_EQ(run.iopt()[cc::DENSE_NJE], seen.calls);
  EXPECT_TRUE(seen.arguments_ok);
  EXPECT_TRUE(seen.zero_on_entry);
}

void decay_with_data(int N, double t, N_Vector y, N_Vector ydot, void*) {
  classic_rhs<decay_rhs>(N, t, y, ydot, nullptr);
}

void checking_band_jac(int N, int mupper, int mlower, cc::BandMat J, cc::RhsFn f, void* f_data,
                       double, N_Vector y, N_Vector fy, N_Vector ewt, double h, double uround,
                       void* jac_data, long* nfe, N_Vector v1, N_Vector v2, N_Vector v3) {
  ++seen.calls;
  seen.arguments_ok = seen.arguments_ok && N == kDecayN && mupper == 2 && mlower == 1 &&
                      SM_COLUMNS_B(J) == N && SM_UBAND_B(J) == 2 && SM_LBAND_B(J) == 1 &&
                      f == decay_with_data && f_data == &f_data_tag && jac_data == &jac_data_tag &&
                      nfe && h > 0.0 && uround == DBL_EPSILON && positive_weights(N, ewt) && fy &&
                      y && distinct_work_vectors(N, v1, v2, v3) && ewt != v1 && ewt != v2 &&
                      ewt != v3;
  for (int j = 0; j < N; ++j)
    for (int i = j - 2; i <= j + 1; ++i)
      if (i >= 0 && i < N) seen.zero_on_entry = seen.zero_on_entry && SM_ELEMENT_B(J, i, j) == 0.0;
  for (int i = 0; i < N; ++i) SM_ELEMENT_B(J, i, i) = -(i + 1.0);
}

TEST(CallbackArguments, BandJacobianGetsTheBandwidthsInClassicOrder) {
  seen = Seen{};
  Method m;
  m.reltol = 1e-6;
  m.abstol = {1e-10};
  ClassicRun run(decay_with_data, &f_data_tag, 0.0, std::vector<double>(kDecayN, 1.0), m);
  ASSERT_EQ(cc::CVBand(run.mem(), 2, 1, checking_band_jac, &jac_data_tag), cc::LIN_SUCCESS);
  EXPECT_EQ(run.run({0.5, 1.0}).last_result, cc::SUCCESS);
  EXPECT_GT(seen.calls, 0);
  EXPECT_TRUE(seen.arguments_ok);
  EXPECT_TRUE(seen.zero_on_entry);
}

struct CheckingPreconditioner {
  HeatPreconditioner heat;
  int setups = 0;
  bool ok = true;
  std::set<int> lr;
};

int checking_precond(int N, double, N_Vector y, N_Vector fy, int jok, int* jcur, double gamma,
                     N_Vector ewt, double h, double uround, long* nfe, void* data, N_Vector v1,
                     N_Vector v2, N_Vector v3) {
  auto* p = static_cast<CheckingPreconditioner*>(data);
  ++p->setups;
  p->ok = p->ok && N == kHeatM * kHeatM && jcur && gamma > 0.0 && h > 0.0 &&
          uround == DBL_EPSILON && nfe && positive_weights(N, ewt) && fy &&
          distinct_work_vectors(N, v1, v2, v3) && (p->setups > 1 || jok == 0);
  return p->heat.setup(cc::N_VData(y), jok, jcur, gamma);
}

int checking_psolve(int N, double, N_Vector, N_Vector fy, N_Vector vtemp, double gamma,
                    N_Vector ewt, double delta, long* nfe, N_Vector r, int lr, void* data,
                    N_Vector z) {
  auto* p = static_cast<CheckingPreconditioner*>(data);
  p->lr.insert(lr);
  p->ok = p->ok && gamma > 0.0 && delta > 0.0 && nfe && positive_weights(N, ewt) && fy && vtemp &&
          r != z && cc::N_VLength(r) == N && cc::N_VLength(z) == N;
  return p->heat.solve(cc::N_VData(r), cc::N_VData(z), lr);
}

struct SidesCase {
  int pretype;
  std::set<int> lr;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const SidesCase& c, std::ostream* os) { *os << c.pretype; }

class PreconditionerArguments : public ::testing::TestWithParam<SidesCase> {};

TEST_P(PreconditionerArguments, SolveSeesTheSidesAskedFor) {
  ClassicRun run(classic_rhs<heat_rhs>, nullptr, 0.0, heat_initial(), heat_method());
  CheckingPreconditioner pre;
  pre.heat.pretype = GetParam().pretype;
  ASSERT_EQ(cc::CVSpgmr(run.mem(), GetParam().pretype, cc::CLASSICAL_GS, 0, 0.0, checking_precond,
                        checking_psolve, &pre),
            cc::LIN_SUCCESS);
  EXPECT_EQ(run.run({0.05}).last_result, cc::SUCCESS);
  EXPECT_GT(pre.setups, 0);
  EXPECT_TRUE(pre.ok);
  EXPECT_EQ(pre.lr, GetParam().lr);
}

INSTANTIATE_TEST_SUITE_P(LeftRightBoth, PreconditionerArguments,
                         ::testing::Values(SidesCase{cc::LEFT, {1}}, SidesCase{cc::RIGHT, {2}},
                                           SidesCase{cc::BOTH, {1, 2}}));

// Without preconditioning the setup is never called and no side is solved,
// though the driver always hands both functions over.
TEST(PreconditionerArguments, NoneCallsNeitherSetupNorSolve) {
  ClassicRun run(classic_rhs<heat_rhs>, nullptr, 0.0, heat_initial(), heat_method());
  CheckingPreconditioner pre;
  pre.heat.pretype = cc::NONE;
  ASSERT_EQ(cc::CVSpgmr(run.mem(), cc::NONE, cc::CLASSICAL_GS, 0, 0.0, checking_precond,
                        checking_psolve, &pre),
            cc::LIN_SUCCESS);
  EXPECT_EQ(run.run({0.05}).last_result, cc::SUCCESS);
  EXPECT_EQ(pre.setups, 0);
  EXPECT_TRUE(pre.lr.empty());
}

}  // namespace
}  // namespace integrator_test
