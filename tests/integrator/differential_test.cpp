// Each problem through the classic layer and through SUNDIALS called directly,
// with the same method, tolerances and options: the same solution to rounding
// and the same counters, the layer's NFE one higher for its evaluation at
// creation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "problems.h"
#include "runs.h"

namespace integrator_test {
namespace {

std::vector<double> robertson_outputs() {
  std::vector<double> t;
  for (double tout = 0.4; tout < 5e10; tout *= 10.0) t.push_back(tout);
  return t;
}

std::vector<double> evenly(double step, int count) {
  std::vector<double> t;
  for (int k = 1; k <= count; ++k) t.push_back(step * k);
  return t;
}

class DenseRobertson : public ::testing::TestWithParam<bool> {};

TEST_P(DenseRobertson, MatchesSundials) {
  const bool own_jacobian = GetParam();
  const std::vector<double> y0{1.0, 0.0, 0.0};
  ClassicRun classic(classic_rhs<robertson_rhs>, nullptr, 0.0, y0, robertson_method());
  ASSERT_NE(classic.mem(), nullptr);
  ASSERT_EQ(cvode_classic::CVDense(
                classic.mem(), own_jacobian ? classic_dense_jac<robertson_jac> : nullptr, nullptr),
            cvode_classic::LIN_SUCCESS);
  ReferenceRun reference(reference_rhs<robertson_rhs>, nullptr, 0.0, y0, robertson_method());
  reference.dense(own_jacobian ? reference_dense_jac<robertson_jac> : nullptr);

  const Outcome a = classic.run(robertson_outputs());
  const Outcome b = reference.run(robertson_outputs());
  EXPECT_EQ(a.last_result, cvode_classic::SUCCESS);
  expect_same_run(a, b);
  EXPECT_EQ(a.nje, b.nje);
  EXPECT_GT(b.nje, 0);
}

INSTANTIATE_TEST_SUITE_P(OwnAndDifferenceQuotientJacobian, DenseRobertson,
                         ::testing::Values(true, false));

// A Jacobian that says it evaluated f three times.
void jac_adding_three(int N, cvode_classic::DenseMat J, cvode_classic::RhsFn f, void* f_data,
                      double t, N_Vector y, N_Vector fy, N_Vector ewt, double h, double uround,
                      void* jac_data, long* nfe, N_Vector v1, N_Vector v2, N_Vector v3) {
  *nfe += 3;
  classic_dense_jac<robertson_jac>(N, J, f, f_data, t, y, fy, ewt, h, uround, jac_data, nfe, v1, v2,
                                   v3);
}

TEST(DenseRobertsonNfe, CountsWhatCallbacksAddThroughNfePtr) {
  const std::vector<double> y0{1.0, 0.0, 0.0};
  ClassicRun classic(classic_rhs<robertson_rhs>, nullptr, 0.0, y0, robertson_method());
  ASSERT_EQ(cvode_classic::CVDense(classic.mem(), jac_adding_three, nullptr),
            cvode_classic::LIN_SUCCESS);
  ReferenceRun reference(reference_rhs<robertson_rhs>, nullptr, 0.0, y0, robertson_method());
  reference.dense(reference_dense_jac<robertson_jac>);
  const Outcome a = classic.run(robertson_outputs());
  const Outcome b = reference.run(robertson_outputs());
  EXPECT_EQ(a.nst, b.nst);
  EXPECT_EQ(a.nje, b.nje);
  EXPECT_EQ(a.nfe, b.nfe + 1 + 3 * b.nje);
}

class BandAdvectionDiffusion : public ::testing::TestWithParam<bool> {};

TEST_P(BandAdvectionDiffusion, MatchesSundials) {
  const bool own_jacobian = GetParam();
  const std::vector<double> u0 = advection_diffusion_initial();
  const Method m = advection_diffusion_method();
  ClassicRun classic(classic_rhs<advection_diffusion_rhs>, nullptr, 0.0, u0, m);
  ASSERT_NE(classic.mem(), nullptr);
  ASSERT_EQ(cvode_classic::CVBand(
                classic.mem(), kAdvectionMy, kAdvectionMy,
                own_jacobian ? classic_band_jac<advection_diffusion_jac> : nullptr, nullptr),
            cvode_classic::LIN_SUCCESS);
  ReferenceRun reference(reference_rhs<advection_diffusion_rhs>, nullptr, 0.0, u0, m);
  reference.band(kAdvectionMy, kAdvectionMy,
                 own_jacobian ? reference_band_jac<advection_diffusion_jac> : nullptr);

  const Outcome a = classic.run(evenly(0.1, 10));
  const Outcome b = reference.run(evenly(0.1, 10));
  EXPECT_EQ(a.last_result, cvode_classic::SUCCESS);
  expect_same_run(a, b);
  EXPECT_EQ(a.nje, b.nje);
  EXPECT_EQ(classic.iopt()[cvode_classic::BAND_NJE], b.nje);
}

INSTANTIATE_TEST_SUITE_P(OwnAndDifferenceQuotientJacobian, BandAdvectionDiffusion,
                         ::testing::Values(true, false));

// The reference's preconditioner: the same as the classic one, with the error
// weights SUNDIALS would hand a classic callback.
struct ReferencePreconditioner {
  HeatPreconditioner heat;
  void* mem = nullptr;
  N_Vector ewt = nullptr;
};

int classic_heat_precond(int, double, N_Vector y, N_Vector, int jok, int* jcur, double gamma,
                         N_Vector, double, double, long*, void* data, N_Vector, N_Vector,
                         N_Vector) {
  return static_cast<HeatPreconditioner*>(data)->setup(cvode_classic::N_VData(y), jok, jcur, gamma);
}

int classic_heat_psolve(int, double, N_Vector, N_Vector, N_Vector, double, N_Vector ewt, double,
                        long*, N_Vector r, int lr, void* data, N_Vector z) {
  auto* p = static_cast<HeatPreconditioner*>(data);
  p->ewt_sum += cvode_classic::N_VData(ewt)[0];
  return p->solve(cvode_classic::N_VData(r), cvode_classic::N_VData(z), lr);
}

int reference_heat_precond(sunrealtype, N_Vector y, N_Vector, sunbooleantype jok,
                           sunbooleantype* jcur, sunrealtype gamma, void* data) {
  return static_cast<ReferencePreconditioner*>(data)->heat.setup(NV_DATA_S(y), jok, jcur, gamma);
}

int reference_heat_psolve(sunrealtype, N_Vector, N_Vector, N_Vector r, N_Vector z, sunrealtype,
                          sunrealtype, int lr, void* data) {
  auto* p = static_cast<ReferencePreconditioner*>(data);
  CVodeGetErrWeights(p->mem, p->ewt);
  p->heat.ewt_sum += NV_Ith_S(p->ewt, 0);
  return p->heat.solve(NV_DATA_S(r), NV_DATA_S(z), lr);
}

struct KrylovCase {
  int pretype;
  int gstype;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const KrylovCase& c, std::ostream* os) { *os << c.pretype; }

class KrylovHeat : public ::testing::TestWithParam<KrylovCase> {};

TEST_P(KrylovHeat, MatchesSundials) {
  const KrylovCase c = GetParam();
  const std::vector<double> u0 = heat_initial();
  const Method m = heat_method();
  HeatPreconditioner classic_pre;
  classic_pre.pretype = c.pretype;
  ClassicRun classic(classic_rhs<heat_rhs>, nullptr, 0.0, u0, m);
  ASSERT_NE(classic.mem(), nullptr);
  ASSERT_EQ(cvode_classic::CVSpgmr(classic.mem(), c.pretype, c.gstype, 0, 0.0, classic_heat_precond,
                                   classic_heat_psolve, &classic_pre),
            cvode_classic::LIN_SUCCESS);

  ReferencePreconditioner reference_pre;
  reference_pre.heat.pretype = c.pretype;
  ReferenceRun reference(reference_rhs<heat_rhs>, &reference_pre, 0.0, u0, m);
  reference_pre.mem = reference.mem();
  reference_pre.ewt = N_VClone(reference.y());
  reference.spgmr(c.pretype,
                  c.gstype == cvode_classic::MODIFIED_GS ? SUN_MODIFIED_GS : SUN_CLASSICAL_GS, 5,
                  0.0, reference_heat_precond, reference_heat_psolve);

  const Outcome a = classic.run(evenly(0.02, 10));
  const Outcome b = reference.run(evenly(0.02, 10));
  EXPECT_EQ(a.last_result, cvode_classic::SUCCESS);
  expect_same_run(a, b);
  long npe = 0, nli = 0, nps = 0, ncfl = 0;
  CVodeGetNumPrecEvals(reference.mem(), &npe);
  CVodeGetNumLinIters(reference.mem(), &nli);
  CVodeGetNumPrecSolves(reference.mem(), &nps);
  CVodeGetNumLinConvFails(reference.mem(), &ncfl);
  EXPECT_EQ(classic.iopt()[cvode_classic::SPGMR_NPE], npe);
  EXPECT_EQ(classic.iopt()[cvode_classic::SPGMR_NLI], nli);
  EXPECT_EQ(classic.iopt()[cvode_classic::SPGMR_NPS], nps);
  EXPECT_EQ(classic.iopt()[cvode_classic::SPGMR_NCFL], ncfl);
  EXPECT_GT(nps, 0);
  EXPECT_EQ(classic_pre.setup_calls, reference_pre.heat.setup_calls);
  EXPECT_EQ(classic_pre.solve_calls, reference_pre.heat.solve_calls);
  // The classic psolve saw SUNDIALS' current error weights on every call.
  EXPECT_DOUBLE_EQ(classic_pre.ewt_sum, reference_pre.heat.ewt_sum);
  N_VDestroy(reference_pre.ewt);
}

INSTANTIATE_TEST_SUITE_P(
    Preconditioning, KrylovHeat,
    ::testing::Values(KrylovCase{cvode_classic::LEFT, cvode_classic::MODIFIED_GS},
                      KrylovCase{cvode_classic::RIGHT, cvode_classic::CLASSICAL_GS},
                      KrylovCase{cvode_classic::BOTH, cvode_classic::CLASSICAL_GS}),
    [](const ::testing::TestParamInfo<KrylovCase>& info) {
      switch (info.param.pretype) {
        case cvode_classic::LEFT:
          return std::string("Left");
        case cvode_classic::RIGHT:
          return std::string("Right");
        default:
          return std::string("Both");
      }
    });

TEST(DiagonalDecay, MatchesSundials) {
  const std::vector<double> y0(kDecayN, 1.0);
  Method m;
  m.reltol = 1e-6;
  m.abstol = {1e-10};
  ClassicRun classic(classic_rhs<decay_rhs>, nullptr, 0.0, y0, m);
  ASSERT_NE(classic.mem(), nullptr);
  ASSERT_EQ(cvode_classic::CVDiag(classic.mem()), cvode_classic::LIN_SUCCESS);
  ReferenceRun reference(reference_rhs<decay_rhs>, nullptr, 0.0, y0, m);
  reference.diag();

  const Outcome a = classic.run(evenly(0.1, 10));
  const Outcome b = reference.run(evenly(0.1, 10));
  EXPECT_EQ(a.last_result, cvode_classic::SUCCESS);
  expect_same_run(a, b);
  long lrw = 0, liw = 0;
  CVDiagGetWorkSpace(reference.mem(), &lrw, &liw);
  EXPECT_EQ(classic.iopt()[cvode_classic::DIAG_LRW], lrw);
  EXPECT_EQ(classic.iopt()[cvode_classic::DIAG_LIW], liw);
}

TEST(FunctionalAdamsVanDerPol, MatchesSundials) {
  const std::vector<double> y0{2.0, 0.0};
  Method m;
  m.lmm = cvode_classic::ADAMS;
  m.iter = cvode_classic::FUNCTIONAL;
  m.reltol = 1e-6;
  m.abstol = {1e-8};
  ClassicRun classic(classic_rhs<van_der_pol_rhs>, nullptr, 0.0, y0, m);
  ASSERT_NE(classic.mem(), nullptr);
  ReferenceRun reference(reference_rhs<van_der_pol_rhs>, nullptr, 0.0, y0, m);

  const Outcome a = classic.run(evenly(1.0, 20));
  const Outcome b = reference.run(evenly(1.0, 20));
  EXPECT_EQ(a.last_result, cvode_classic::SUCCESS);
  expect_same_run(a, b);
}

}  // namespace
}  // namespace integrator_test
