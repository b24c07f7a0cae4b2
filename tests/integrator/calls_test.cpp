// CVodeDky's results, where the layer's messages go, the linear-solver calls'
// refusals, and what the linear-solver calls do under functional iteration.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "error_file.h"
#include "integrator/cvode_classic.h"
#include "integrator/messages.h"
#include "problems.h"
#include "runs.h"
#include "support/captured_output.h"

namespace integrator_test {
namespace {

namespace cc = cvode_classic;
namespace msg = cvode_classic::messages;

constexpr long kUntouched = -77;

struct NullMemoryCase {
  const char* name;
  std::function<int()> call;
  int expected;
  const char* line;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const NullMemoryCase& c, std::ostream* os) { *os << c.name; }

class NullMemory : public ::testing::TestWithParam<NullMemoryCase> {};

TEST_P(NullMemory, WritesOneLineOnStandardOutput) {
  int result = 0;
  const CapturedOutput out = capture_output([&] { result = GetParam().call(); });
  EXPECT_EQ(result, GetParam().expected);
  EXPECT_EQ(out.out, std::string(GetParam().line) + "\n");
  EXPECT_EQ(out.err, "");
}

N_Vector scratch_vector() {
  static N_Vector v = cc::N_VNew(3, nullptr);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, NullMemory,
    ::testing::Values(
        NullMemoryCase{"CVode",
                       [] {
                         double t = 0.0;
                         return cc::CVode(nullptr, 1.0, scratch_vector(), &t, cc::NORMAL);
                       },
                       cc::CVODE_NO_MEM, "CVode: cvode_mem = NULL illegal."},
        NullMemoryCase{"CVodeDky", [] { return cc::CVodeDky(nullptr, 0.0, 0, scratch_vector()); },
                       cc::DKY_NO_MEM, "CVodeDky: cvode_mem = NULL illegal."},
        NullMemoryCase{"CVDense", [] { return cc::CVDense(nullptr, nullptr, nullptr); },
                       cc::LMEM_FAIL, msg::kDenseNullMem},
        NullMemoryCase{"CVBand", [] { return cc::CVBand(nullptr, 1, 1, nullptr, nullptr); },
                       cc::LMEM_FAIL, msg::kBandNullMem},
        NullMemoryCase{"CVDiag", [] { return cc::CVDiag(nullptr); }, cc::LMEM_FAIL,
                       msg::kDiagNullMem},
        NullMemoryCase{"CVSpgmr",
                       [] {
                         return cc::CVSpgmr(nullptr, cc::NONE, cc::MODIFIED_GS, 0, 0.0, nullptr,
                                            nullptr, nullptr);
                       },
                       cc::LMEM_FAIL, msg::kSpgmrNullMem}),
    [](const ::testing::TestParamInfo<NullMemoryCase>& info) { return info.param.name; });

// A finished Robertson run to 0.4, its error file and its output vector.
class RobertsonAt04 : public ::testing::Test {
 protected:
  RobertsonAt04()
      : run_(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
             errfp_.get()) {
    EXPECT_EQ(cc::CVDense(run_.mem(), classic_dense_jac<robertson_jac>, nullptr), cc::LIN_SUCCESS);
    EXPECT_EQ(run_.run({0.4}).last_result, cc::SUCCESS);
    dky_ = cc::N_VNew(3, nullptr);
  }
  ~RobertsonAt04() override { cc::N_VFree(dky_); }

  ErrorFile errfp_;
  ClassicRun run_;
  N_Vector dky_ = nullptr;
};

TEST_F(RobertsonAt04, DkyInterpolatesTheSolutionAndItsDerivative) {
  const double t = run_.ropt()[cc::TCUR];
  ASSERT_EQ(cc::CVodeDky(run_.mem(), 0.4, 0, dky_), cc::OKAY);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cc::N_VData(dky_)[i], cc::N_VData(run_.y())[i]);
  ASSERT_EQ(cc::CVodeDky(run_.mem(), t, 1, dky_), cc::OKAY);
  double y[3], f[3];
  ASSERT_EQ(cc::CVodeDky(run_.mem(), t, 0, dky_), cc::OKAY);
  for (int i = 0; i < 3; ++i) y[i] = cc::N_VData(dky_)[i];
  robertson_rhs(t, y, f, 3, nullptr);
  ASSERT_EQ(cc::CVodeDky(run_.mem(), t, 1, dky_), cc::OKAY);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(cc::N_VData(dky_)[i], f[i], 1e-3 * std::fabs(f[0]));
  EXPECT_EQ(errfp_.contents(), "");
}

TEST_F(RobertsonAt04, DkyRefusesKOutsideTheCurrentOrder) {
  const long q = run_.iopt()[cc::QCUR];
  const double t = run_.ropt()[cc::TCUR];
  EXPECT_EQ(cc::CVodeDky(run_.mem(), t, static_cast<int>(q), dky_), cc::OKAY);
  EXPECT_EQ(cc::CVodeDky(run_.mem(), t, static_cast<int>(q) + 1, dky_), cc::BAD_K);
  EXPECT_EQ(cc::CVodeDky(run_.mem(), t, -1, dky_), cc::BAD_K);
  EXPECT_EQ(errfp_.contents(),
            "[CVODE ERROR] CVodeGetDky: Illegal value for k.\n"
            "[CVODE ERROR] CVodeGetDky: Illegal value for k.\n");
}

TEST_F(RobertsonAt04, DkyRefusesTOutsideTheLastStep) {
  const double t = run_.ropt()[cc::TCUR];
  const double hu = run_.ropt()[cc::HU];
  EXPECT_EQ(cc::CVodeDky(run_.mem(), t - hu, 0, dky_), cc::OKAY);
  EXPECT_EQ(cc::CVodeDky(run_.mem(), t + hu, 0, dky_), cc::BAD_T);
  EXPECT_EQ(cc::CVodeDky(run_.mem(), t - 2.5 * hu, 0, dky_), cc::BAD_T);
  const std::string text = errfp_.contents();
  EXPECT_EQ(text.rfind("[CVODE ERROR] CVodeGetDky: Illegal value for t.", 0), 0u) << text;
}

TEST_F(RobertsonAt04, DkyRefusesAMissingOrMismatchedVector) {
  const double t = run_.ropt()[cc::TCUR];
  EXPECT_EQ(cc::CVodeDky(run_.mem(), t, 0, nullptr), cc::BAD_DKY);
  N_Vector short_vector = cc::N_VNew(2, nullptr);
  EXPECT_EQ(cc::CVodeDky(run_.mem(), t, 0, short_vector), cc::BAD_DKY);
  cc::N_VFree(short_vector);
  EXPECT_EQ(errfp_.contents(), "[CVODE ERROR] CVodeGetDky: dky = NULL illegal.\n" +
                                   std::string(msg::kDkyLength) + "\n");
}

TEST_F(RobertsonAt04, CVodeRefusesAMismatchedOutputVectorAndStillWritesStatistics) {
  const long steps = run_.iopt()[cc::NST];
  run_.iopt()[cc::NST] = kUntouched;
  N_Vector short_vector = cc::N_VNew(2, nullptr);
  double t = 0.0;
  EXPECT_EQ(cc::CVode(run_.mem(), 4.0, short_vector, &t, cc::NORMAL), cc::ILL_INPUT);
  cc::N_VFree(short_vector);
  EXPECT_EQ(run_.iopt()[cc::NST], steps);
  EXPECT_EQ(errfp_.contents(), std::string(msg::kCVodeYoutLength) + "\n");
}

TEST_F(RobertsonAt04, OneStepModeReturnsAfterEachStep) {
  double t = 0.0;
  // The first call returns the step already taken beyond 0.4; each later one takes one more.
  ASSERT_EQ(cc::CVode(run_.mem(), 4e10, run_.y(), &t, cc::ONE_STEP), cc::SUCCESS);
  EXPECT_EQ(t, run_.ropt()[cc::TCUR]);
  for (int k = 0; k < 3; ++k) {
    const long steps = run_.iopt()[cc::NST];
    const double before = t;
    ASSERT_EQ(cc::CVode(run_.mem(), 4e10, run_.y(), &t, cc::ONE_STEP), cc::SUCCESS);
    EXPECT_EQ(run_.iopt()[cc::NST], steps + 1);
    EXPECT_EQ(t, run_.ropt()[cc::TCUR]);
    EXPECT_GT(t, before);
  }
}

TEST_F(RobertsonAt04, IllegalTaskIsRefusedBySundialsOnTheErrorFile) {
  double t = 0.0;
  EXPECT_EQ(cc::CVode(run_.mem(), 4.0, run_.y(), &t, 7), cc::ILL_INPUT);
  EXPECT_EQ(errfp_.contents(), "[CVODE ERROR] CVode: Illegal value for itask.\n");
}

TEST(MessagesWithoutErrorFile, SundialsLinesGoToStandardOutput) {
  ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method());
  ASSERT_EQ(cc::CVDense(run.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
  ASSERT_EQ(run.run({0.4}).last_result, cc::SUCCESS);
  N_Vector dky = cc::N_VNew(3, nullptr);
  int result = 0;
  const CapturedOutput out = capture_output([&] { result = cc::CVodeDky(run.mem(), 0.4, 9, dky); });
  cc::N_VFree(dky);
  EXPECT_EQ(result, cc::BAD_K);
  EXPECT_EQ(out.out, "[CVODE ERROR] CVodeGetDky: Illegal value for k.\n");
  EXPECT_EQ(out.err, "");
}

struct AttachRefusalCase {
  const char* name;
  std::function<int(void*)> call;
  const char* line;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const AttachRefusalCase& c, std::ostream* os) { *os << c.name; }

class AttachRefusal : public ::testing::TestWithParam<AttachRefusalCase> {};

TEST_P(AttachRefusal, WritesOneLineOnTheErrorFileAndAttachesNothing) {
  ErrorFile errfp;
  ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                 errfp.get());
  ASSERT_NE(run.mem(), nullptr);
  const CapturedOutput out =
      capture_output([&] { EXPECT_EQ(GetParam().call(run.mem()), cc::LIN_ILL_INPUT); });
  EXPECT_EQ(errfp.contents(), std::string(GetParam().line) + "\n");
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    EachArgument, AttachRefusal,
    ::testing::Values(
        AttachRefusalCase{"BandNegativeUpper",
                          [](void* m) { return cc::CVBand(m, -1, 1, nullptr, nullptr); },
                          msg::kBandBadWidth},
        AttachRefusalCase{"BandLowerReachingN",
                          [](void* m) { return cc::CVBand(m, 1, 3, nullptr, nullptr); },
                          msg::kBandBadWidth},
        AttachRefusalCase{"SpgmrPretypeFour",
                          [](void* m) {
                            return cc::CVSpgmr(m, 4, cc::MODIFIED_GS, 0, 0.0, nullptr, nullptr,
                                               nullptr);
                          },
                          msg::kSpgmrBadPretype},
        AttachRefusalCase{
            "SpgmrGstypeTwo",
            [](void* m) { return cc::CVSpgmr(m, cc::NONE, 2, 0, 0.0, nullptr, nullptr, nullptr); },
            msg::kSpgmrBadGstype},
        AttachRefusalCase{"SpgmrNegativeDelta",
                          [](void* m) {
                            return cc::CVSpgmr(m, cc::NONE, cc::CLASSICAL_GS, 0, -0.1, nullptr,
                                               nullptr, nullptr);
                          },
                          msg::kSpgmrBadDelta}),
    [](const ::testing::TestParamInfo<AttachRefusalCase>& info) { return info.param.name; });

TEST(AttachRefusal, BandAcceptsTheWidestBand) {
  ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method());
  EXPECT_EQ(cc::CVBand(run.mem(), 2, 2, nullptr, nullptr), cc::LIN_SUCCESS);
  EXPECT_EQ(run.run({0.4, 4.0}).last_result, cc::SUCCESS);
}

// Under functional iteration a linear-solver call is recorded, not attached:
// the run is the one without it, and the linear-solver block stays as it was.
class FunctionalIteration : public ::testing::TestWithParam<int> {};

TEST_P(FunctionalIteration, LinearSolverCallsAttachNothing) {
  Method m;
  m.lmm = cc::ADAMS;
  m.iter = cc::FUNCTIONAL;
  m.reltol = 1e-6;
  m.abstol = {1e-8};
  const std::vector<double> y0{2.0, 0.0};
  ClassicRun plain(classic_rhs<van_der_pol_rhs>, nullptr, 0.0, y0, m);
  ClassicRun with(classic_rhs<van_der_pol_rhs>, nullptr, 0.0, y0, m);
  for (int k = 13; k <= 18; ++k) with.iopt()[k] = kUntouched;
  int result = -99;
  switch (GetParam()) {
    case 0:
      result = cc::CVDense(with.mem(), nullptr, nullptr);
      break;
    case 1:
      result = cc::CVBand(with.mem(), 1, 1, nullptr, nullptr);
      break;
    case 2:
      result = cc::CVDiag(with.mem());
      break;
    case 3:
      result =
          cc::CVSpgmr(with.mem(), cc::NONE, cc::MODIFIED_GS, 0, 0.0, nullptr, nullptr, nullptr);
      break;
  }
  EXPECT_EQ(result, cc::LIN_SUCCESS);
  const Outcome a = with.run({5.0, 10.0, 20.0});
  const Outcome b = plain.run({5.0, 10.0, 20.0});
  EXPECT_EQ(a.last_result, cc::SUCCESS);
  EXPECT_EQ(a.nst, b.nst);
  EXPECT_EQ(a.nfe, b.nfe);
  EXPECT_EQ(a.nni, b.nni);
  EXPECT_EQ(a.solutions, b.solutions);
  for (int k = 13; k <= 18; ++k) EXPECT_EQ(with.iopt()[k], kUntouched) << "iopt " << k;
}

INSTANTIATE_TEST_SUITE_P(DenseBandDiagSpgmr, FunctionalIteration, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace integrator_test
