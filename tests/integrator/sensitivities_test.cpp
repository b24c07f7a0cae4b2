// Forward and adjoint sensitivities through the classic layer: forward ones
// against CVODES' own answer file for Robertson's kinetics with its three
// rate constants, against CVODES called directly and against finite
// differences; adjoint gradients against forward sensitivities; the layer's
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "error_file.h"
#include "integrator/cvode_adjoint.h"
#include "integrator/cvode_sensitivities.h"
#include "integrator/sensitivity_messages.h"
#include "problems.h"
#include "runs.h"
#include "support/captured_output.h"

namespace integrator_test {
namespace {

namespace msg = cvode_classic::messages;

// Robertson's kinetics with its rate constants p as parameters:
// y1' = -p1 y1 + p2 y2 y3, y3' = p3 y2^2, y2' = -y1' - y3'.
struct Rates {
  double p[3] = {0.04, 1.0e4, 3.0e7};
};

void rates_rhs(double, const double* y, double* ydot, long, void* data) {
  const double* p = static_cast<Rates*>(data)->p;
  ydot[0] = -p[0] * y[0] + p[1] * y[1] * y[2];
  ydot[2] = p[2] * y[1] * y[1];
  ydot[1] = -ydot[0] - ydot[2];
}

void rates_jac(double, const double* y, double** J, long, void* data) {
  const double* p = static_cast<Rates*>(data)->p;
  J[0][0] = -p[0];
  J[1][0] = p[1] * y[2];
  J[2][0] = p[1] * y[1];
  J[0][1] = p[0];
  J[1][1] = -p[1] * y[2] - 2 * p[2] * y[1];
  J[2][1] = -p[1] * y[1];
  J[1][2] = 2 * p[2] * y[1];
}

// s_i' = J s_i + df/dp_i for the three rate constants.
void rates_sens(const double* p, const double* y, const double* s, int i, double* sd) {
  sd[0] = -p[0] * s[0] + p[1] * y[2] * s[1] + p[1] * y[1] * s[2];
  sd[2] = 2 * p[2] * y[1] * s[1];
  sd[1] = -sd[0] - sd[2];
  if (i == 0) {
    sd[0] += -y[0];
    sd[1] += y[0];
  } else if (i == 1) {
    sd[0] += y[1] * y[2];
    sd[1] += -y[1] * y[2];
  } else {
    sd[1] += -y[1] * y[1];
    sd[2] += y[1] * y[1];
  }
}

int classic_rates_sens(int, int Ns, double, N_Vector y, N_Vector, N_Vector* yS, N_Vector* ySdot,
                       void* data, N_Vector, N_Vector) {
  for (int i = 0; i < Ns; ++i) {
    rates_sens(static_cast<Rates*>(data)->p, cc::N_VData(y), cc::N_VData(yS[i]), i,
               cc::N_VData(ySdot[i]));
  }
  return 0;
}

int reference_rates_sens(int Ns, sunrealtype, N_Vector y, N_Vector, N_Vector* yS, N_Vector* ySdot,
                         void* data, N_Vector, N_Vector) {
  for (int i = 0; i < Ns; ++i) {
    rates_sens(static_cast<Rates*>(data)->p, NV_DATA_S(y), NV_DATA_S(yS[i]), i,
               NV_DATA_S(ySdot[i]));
  }
  return 0;
}

// Three sensitivity vectors of the layer.
struct SensVectors {
  SensVectors() {
    for (N_Vector& v : s) v = cc::N_VNew(3, nullptr);
  }
  ~SensVectors() {
    for (N_Vector v : s) cc::N_VFree(v);
  }
  SensVectors(const SensVectors&) = delete;
  SensVectors& operator=(const SensVectors&) = delete;
  N_Vector s[3] = {};
};

// The Robertson run of CVODES' example through the layer: dense solver with
// the problem's Jacobian, tolerances 1e-4 and (1e-8, 1e-14, 1e-6), the rate
// constants as their own scales.
class RatesRun {
 public:
  explicit RatesRun(Method method = robertson_method(), FILE* errfp = nullptr)
      : run_(classic_rhs<rates_rhs>, &rates_, 0.0, {1.0, 0.0, 0.0}, method, errfp, 1,
             [](long* iopt, double*) { iopt[cc::MXSTEP] = 100000; }) {
    EXPECT_EQ(cc::CVDense(run_.mem(), classic_dense_jac<rates_jac>, &rates_), cc::LIN_SUCCESS);
  }
  int sensitivities(int ism, cc::CVSensRhsFn fS, int errcon = 1) {
    return cc::CVodeSensMalloc(run_.mem(), 3, ism, rates_.p, rates_.p, nullptr, fS, &rates_,
                               nullptr, errcon);
  }
  // Integrates to tout and reads the sensitivities there.
  int to(double tout) {
    const int result = cc::CVode(run_.mem(), tout, run_.y(), &t_, cc::NORMAL);
    if (result < 0) return result;
    return cc::CVodeGetSens(run_.mem(), t_, sens_.s);
  }
  double t() const { return t_; }
  ClassicRun& run() { return run_; }
  const double* s(int i) const { return cc::N_VData(sens_.s[i]); }
  const double* y() { return cc::N_VData(run_.y()); }

 private:
  Rates rates_;
  double t_ = 0.0;
  ClassicRun run_;
  SensVectors sens_;
};

std::string answer_file(const char* name) {
  std::ifstream in(std::string(HALVANE_ANSWERS_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The table of the answer file: from its first "=====" line to the end of
// the last output's "-----" line.
std::string table_of(const std::string& out) {
  const size_t begin = out.find("=====");
  const size_t end = out.rfind("-----\n");
  if (begin == std::string::npos || end == std::string::npos) return {};
  return out.substr(begin, end + 6 - begin);
}

// The same table, written the way CVODES' example writes it.
std::string table_of(RatesRun& r) {
  std::string text;
  char line[200];
  const char rule_eq[] =
      "=======================================================================\n";
  const char rule[] = "-----------------------------------------------------------------------\n";
  text += rule_eq;
  text += "     T     Q       H      NST           y1           y2           y3    \n";
  text += rule_eq;
  double tout = 0.4;
  for (int k = 0; k < 12; ++k, tout *= 10.0) {
    EXPECT_EQ(r.to(tout), cc::SUCCESS) << "at " << tout;
    std::snprintf(line, sizeof line, "%8.3e %2d  %8.3e %5ld\n", r.t(),
                  static_cast<int>(r.run().iopt()[cc::QU]), r.run().ropt()[cc::HU],
                  r.run().iopt()[cc::NST]);
    text += line;
    std::snprintf(line, sizeof line, "                  Solution       %12.4e %12.4e %12.4e \n",
                  r.y()[0], r.y()[1], r.y()[2]);
    text += line;
    for (int i = 0; i < 3; ++i) {
      std::snprintf(line, sizeof line,
                    "                  Sensitivity %d  %12.4e %12.4e %12.4e \n", i + 1,
                    r.s(i)[0], r.s(i)[1], r.s(i)[2]);
      text += line;
    }
    text += rule;
  }
  return text;
}

TEST(RobertsonSensitivities, MatchCvodesAnswerFile) {
  const std::string answer = answer_file("cvsRoberts_FSA_dns_-sensi_sim_t.out");
  ASSERT_NE(table_of(answer), "");
  RatesRun r;
  ASSERT_EQ(r.sensitivities(cc::SIMULTANEOUS, classic_rates_sens), cc::SUCCESS);
  EXPECT_EQ(table_of(r), table_of(answer));
  // The answer file's counters that do not depend on how the sensitivity
  // right-hand sides are called (one at a time there, all at once here).
  char counters[200];
  std::snprintf(counters, sizeof counters,
                "Steps                        = %ld\nError test fails             = %ld\n",
                r.run().iopt()[cc::NST], r.run().iopt()[cc::NETF]);
  EXPECT_NE(answer.find(counters), std::string::npos) << counters;
}

// The same run, the layer against CVODES called directly: the same steps and
// the same sensitivities to the last bit, with either corrector.
class SensitivitiesMatchSundials : public ::testing::TestWithParam<int> {};

TEST_P(SensitivitiesMatchSundials, BitForBit) {
  const int ism = GetParam();
  const std::vector<double> touts = {0.4, 4.0, 40.0, 400.0, 4.0e4};
  RatesRun r;
  ASSERT_EQ(r.sensitivities(ism, classic_rates_sens), cc::SUCCESS);
  Rates rates;
  ReferenceRun ref(reference_rhs<rates_rhs>, &rates, 0.0, {1.0, 0.0, 0.0}, robertson_method());
  ref.dense(reference_dense_jac<rates_jac>);
  SensVectors ref_s;
  ASSERT_EQ(CVodeSensInit(ref.mem(), 3, ism == cc::SIMULTANEOUS ? CV_SIMULTANEOUS : CV_STAGGERED,
                          reference_rates_sens, ref_s.s),
            CV_SUCCESS);
  ASSERT_EQ(CVodeSetSensParams(ref.mem(), rates.p, rates.p, nullptr), CV_SUCCESS);
  ASSERT_EQ(CVodeSensEEtolerances(ref.mem()), CV_SUCCESS);
  ASSERT_EQ(CVodeSetSensErrCon(ref.mem(), SUNTRUE), CV_SUCCESS);
  for (double tout : touts) {
    ASSERT_EQ(r.to(tout), cc::SUCCESS);
    sunrealtype t = 0.0;
    ASSERT_EQ(CVode(ref.mem(), tout, ref.y(), &t, CV_NORMAL), CV_SUCCESS);
    ASSERT_EQ(CVodeGetSens(ref.mem(), &t, ref_s.s), CV_SUCCESS);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.y()[i], NV_DATA_S(ref.y())[i]) << "y" << i << " at " << tout;
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.s(k)[i], NV_DATA_S(ref_s.s[k])[i]) << "s" << k << "[" << i << "] at " << tout;
      }
    }
  }
  long nst = 0;
  cc::SensitivityStatistics mine;
  ASSERT_EQ(cc::CVodeGetSensStatistics(r.run().mem(), &mine), cc::SUCCESS);
  cc::SensitivityStatistics theirs;
  CVodeGetNumSteps(ref.mem(), &nst);
  CVodeGetSensStats(ref.mem(), &theirs.nfSe, &theirs.nfeS, &theirs.netfS, &theirs.nsetupsS);
  CVodeGetSensNonlinSolvStats(ref.mem(), &theirs.nniS, &theirs.nncfS);
  EXPECT_EQ(r.run().iopt()[cc::NST], nst);
  EXPECT_EQ(mine.nfSe, theirs.nfSe);
  EXPECT_EQ(mine.nfeS, theirs.nfeS);
  EXPECT_EQ(mine.netfS, theirs.netfS);
  EXPECT_EQ(mine.nsetupsS, theirs.nsetupsS);
  EXPECT_EQ(mine.nniS, theirs.nniS);
  EXPECT_EQ(mine.nncfS, theirs.nncfS);
}

INSTANTIATE_TEST_SUITE_P(Correctors, SensitivitiesMatchSundials,
                         ::testing::Values(cc::SIMULTANEOUS, cc::STAGGERED),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == cc::SIMULTANEOUS ? "Simultaneous" : "Staggered";
                         });

// Robertson with a fourth state y4' = y3, so that y4(T) is the integral of
// y3 from 0 to T.
void rates_with_integral_rhs(double t, const double* y, double* ydot, long n, void* data);

// y at t = 40 of a run at tight tolerances with the rate constants p; with
// the integral of y3 as a fourth entry when asked for.
std::vector<double> tight_solution(const Rates& rates, bool with_integral) {
  Method m;
  m.reltol = 1e-12;
  m.abstol = {1e-16, 1e-22, 1e-14};
  if (with_integral) m.abstol.push_back(1e-14);
  Rates copy = rates;
  std::vector<double> y0 = {1.0, 0.0, 0.0};
  if (with_integral) y0.push_back(0.0);
  ClassicRun run(with_integral ? classic_rhs<rates_with_integral_rhs> : classic_rhs<rates_rhs>,
                 &copy, 0.0, y0, m, nullptr, 1,
                 [](long* iopt, double*) { iopt[cc::MXSTEP] = 100000; });
  EXPECT_EQ(cc::CVDense(run.mem(), with_integral ? nullptr : classic_dense_jac<rates_jac>, &copy),
            cc::LIN_SUCCESS);
  const Outcome out = run.run({40.0});
  EXPECT_EQ(out.last_result, cc::SUCCESS);
  return out.solutions.back();
}

// Fourth-order central differences of tight runs: dy/dp_k at t = 40 with a
// relative step of 1e-3, good to about 1e-9 relative.
std::vector<std::vector<double>> finite_differences(bool with_integral = false) {
  const size_t n = with_integral ? 4 : 3;
  std::vector<std::vector<double>> d(3, std::vector<double>(n));
  for (int k = 0; k < 3; ++k) {
    const double h = 1e-3 * Rates{}.p[k];
    std::vector<double> at[4];  // p_k - 2h, p_k - h, p_k + h, p_k + 2h
    const double steps[4] = {-2.0, -1.0, 1.0, 2.0};
    for (int j = 0; j < 4; ++j) {
      Rates shifted;
      shifted.p[k] += steps[j] * h;
      at[j] = tight_solution(shifted, with_integral);
    }
    for (size_t i = 0; i < n; ++i) {
      d[k][i] = (at[0][i] - 8.0 * at[1][i] + 8.0 * at[2][i] - at[3][i]) / (12.0 * h);
    }
  }
  return d;
}

// The largest error of the sensitivities at t = 40 against finite
// differences, each relative to the largest entry of its sensitivity.
double error_against(const std::vector<std::vector<double>>& fd, double reltol, cc::CVSensRhsFn fS) {
  Method m;
  m.reltol = reltol;
  m.abstol = {1e-4 * reltol, 1e-10 * reltol, 1e-2 * reltol};
  RatesRun r(m);
  EXPECT_EQ(r.sensitivities(cc::SIMULTANEOUS, fS), cc::SUCCESS);
  EXPECT_EQ(r.to(40.0), cc::SUCCESS);
  double worst = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double scale = std::max({std::fabs(fd[k][0]), std::fabs(fd[k][1]), std::fabs(fd[k][2])});
    for (int i = 0; i < 3; ++i) worst = std::max(worst, std::fabs(r.s(k)[i] - fd[k][i]) / scale);
  }
  return worst;
}

// With their error control on (the default), the sensitivities become more
// accurate as the tolerances tighten, whether the problem gives their
// right-hand sides or they are difference quotients of f.
TEST(RobertsonSensitivities, AgreeWithFiniteDifferencesBetterAsTolerancesTighten) {
  const auto fd = finite_differences();
  for (cc::CVSensRhsFn fS : {cc::CVSensRhsFn{classic_rates_sens}, cc::CVSensRhsFn{nullptr}}) {
    SCOPED_TRACE(fS ? "own right-hand side" : "difference quotients");
    const double e3 = error_against(fd, 1e-3, fS);
    const double e5 = error_against(fd, 1e-5, fS);
    const double e7 = error_against(fd, 1e-7, fS);
    EXPECT_LT(e5, 0.1 * e3);
    EXPECT_LT(e7, 0.1 * e5);
    EXPECT_LT(e7, 1e-6);
  }
}

// y' = -p y, y(0) = 1: s = -t exp(-p t). Functional iteration corrects the
// sensitivities by fixed-point iteration too; p changes in place for the
// difference quotients and is restored.
struct Decay {
  double p[1] = {2.0};
};
void decay1_rhs(int, double, N_Vector y, N_Vector ydot, void* data) {
  cc::N_VData(ydot)[0] = -static_cast<Decay*>(data)->p[0] * cc::N_VData(y)[0];
}

TEST(DecaySensitivities, FunctionalIterationWithDifferenceQuotients) {
  for (int ism : {cc::SIMULTANEOUS, cc::STAGGERED}) {
    Decay decay;
    Method m;
    m.lmm = cc::ADAMS;
    m.iter = cc::FUNCTIONAL;
    m.reltol = 1e-8;
    m.abstol = {1e-12};
    ClassicRun run(decay1_rhs, &decay, 0.0, {1.0}, m);
    ASSERT_EQ(cc::CVodeSensMalloc(run.mem(), 1, ism, decay.p, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 1),
              cc::SUCCESS);
    ASSERT_EQ(run.run({1.0}).last_result, cc::SUCCESS);
    N_Vector s = cc::N_VNew(1, nullptr);
    ASSERT_EQ(cc::CVodeGetSens(run.mem(), 1.0, &s), cc::OKAY);
    EXPECT_NEAR(cc::N_VData(s)[0], -std::exp(-2.0), 1e-6);
    EXPECT_EQ(decay.p[0], 2.0);
    cc::N_VFree(s);
  }
}

// Given initial sensitivities are used; here s(0) = 1 for y(0) as the
// parameter, so s = exp(-p t).
TEST(DecaySensitivities, StartFromGivenInitialSensitivities) {
  Decay decay;
  Method m;
  m.reltol = 1e-8;
  m.abstol = {1e-12};
  ClassicRun run(decay1_rhs, &decay, 0.0, {1.0}, m);
  ASSERT_EQ(cc::CVDense(run.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
  N_Vector s = cc::N_VNew(1, nullptr);
  cc::N_VData(s)[0] = 1.0;
  ASSERT_EQ(cc::CVodeSensMalloc(run.mem(), 1, cc::STAGGERED, decay.p, nullptr, nullptr,
                                [](int, int, double, N_Vector, N_Vector, N_Vector* yS,
                                   N_Vector* ySdot, void* data, N_Vector, N_Vector) {
                                  cc::N_VData(ySdot[0])[0] =
                                      -static_cast<Decay*>(data)->p[0] * cc::N_VData(yS[0])[0];
                                  return 0;
                                },
                                &decay, &s, 1),
            cc::SUCCESS);
  ASSERT_EQ(run.run({1.0}).last_result, cc::SUCCESS);
  ASSERT_EQ(cc::CVodeGetSens(run.mem(), 1.0, &s), cc::OKAY);
  EXPECT_NEAR(cc::N_VData(s)[0], std::exp(-2.0), 1e-6);
  cc::N_VFree(s);
}

struct Refusal {
  const char* name;
  int Ns, ism, errcon;
  bool p, own_rhs;
  double pbar0;
  const char* line;
  int plist0 = 0;  // 0: no plist
};

class SensMallocRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(SensMallocRefuses, WithOneLineOnTheErrorFile) {
  const Refusal& c = GetParam();
  ErrorFile errfp;
  Rates rates;
  ClassicRun run(classic_rhs<rates_rhs>, &rates, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                 errfp.get());
  ASSERT_EQ(cc::CVDense(run.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
  const double pbar[3] = {c.pbar0, 1.0, 1.0};
  const int plist[3] = {c.plist0, 1, 2};
  EXPECT_EQ(cc::CVodeSensMalloc(run.mem(), c.Ns, c.ism, c.p ? rates.p : nullptr, pbar,
                                c.plist0 == 0 ? nullptr : plist, c.own_rhs ? classic_rates_sens : nullptr, &rates, nullptr,
                                c.errcon),
            cc::ILL_INPUT);
  EXPECT_EQ(errfp.contents(), std::string(c.line) + "\n");
  // Nothing was turned on: the integration goes on without sensitivities.
  EXPECT_EQ(run.run({0.4}).last_result, cc::SUCCESS);
  SensVectors s;
  EXPECT_EQ(cc::CVodeGetSens(run.mem(), 0.4, s.s), cc::BAD_DKY);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SensMallocRefuses,
    ::testing::Values(
        Refusal{"NoParameters", 0, cc::SIMULTANEOUS, 1, true, true, 1.0,
                "CVodeSensMalloc: Ns = 0 illegal (at least 1)."},
        Refusal{"UnknownCorrector", 3, 3, 1, true, true, 1.0,
                "CVodeSensMalloc: ism = 3 illegal (1 SIMULTANEOUS or 2 STAGGERED)."},
        Refusal{"UnknownErrorControl", 3, cc::STAGGERED, 2, true, true, 1.0,
                "CVodeSensMalloc: errcon = 2 illegal (0 or 1)."},
        Refusal{"NoParametersForDifferenceQuotients", 3, cc::SIMULTANEOUS, 1, false, false, 1.0,
                "CVodeSensMalloc: p = NULL illegal without a sensitivity right-hand side."},
        Refusal{"ZeroScale", 3, cc::SIMULTANEOUS, 1, true, true, 0.0,
                "CVodeSensMalloc: pbar[0] = 0 illegal (a nonzero number)."},
        Refusal{"ScaleNotANumber", 3, cc::SIMULTANEOUS, 1, true, true, NAN,
                "CVodeSensMalloc: pbar[0] = nan illegal (a nonzero number)."},
        Refusal{"NegativeParameterIndex", 3, cc::SIMULTANEOUS, 1, true, true, 1.0,
                "CVodeSensMalloc: plist[0] = -1 illegal (an index into p, 0 or more).", -1}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(SensMalloc, RefusesASecondCall) {
  ErrorFile errfp;
  RatesRun r(robertson_method(), errfp.get());
  ASSERT_EQ(r.sensitivities(cc::SIMULTANEOUS, classic_rates_sens), cc::SUCCESS);
  EXPECT_EQ(r.sensitivities(cc::STAGGERED, classic_rates_sens), cc::ILL_INPUT);
  EXPECT_EQ(errfp.contents(),
            std::string(msg::kSensMallocAgain) + "\n");
  EXPECT_EQ(r.to(0.4), cc::SUCCESS);
}

TEST(SensMalloc, NullMemoryIsOneLineOnStandardOutput) {
  Rates rates;
  cc::SensitivityStatistics stats;
  SensVectors s;
  const CapturedOutput out = capture_output([&] {
    EXPECT_EQ(cc::CVodeSensMalloc(nullptr, 3, cc::SIMULTANEOUS, rates.p, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, 1),
              cc::CVODE_NO_MEM);
    EXPECT_EQ(cc::CVodeGetSens(nullptr, 0.0, s.s), cc::DKY_NO_MEM);
    EXPECT_EQ(cc::CVodeGetSensStatistics(nullptr, &stats), cc::CVODE_NO_MEM);
  });
  EXPECT_EQ(out.out, std::string(msg::kSensMallocNullMem) + "\n" + msg::kGetSensNullMem + "\n" +
                         msg::kSensStatisticsNullMem + "\n");
  EXPECT_EQ(out.err, "");
}

// Outside the last step, one line with the times (SUNDIALS 6.4's own line
// for it carries garbage in their place).
TEST(GetSens, RefusesTOutsideTheLastStepAndMissingVectors) {
  ErrorFile errfp;
  RatesRun r(robertson_method(), errfp.get());
  ASSERT_EQ(r.sensitivities(cc::SIMULTANEOUS, classic_rates_sens), cc::SUCCESS);
  ASSERT_EQ(r.to(0.4), cc::SUCCESS);
  SensVectors s;
  EXPECT_EQ(cc::CVodeGetSens(r.run().mem(), 100.0, s.s), cc::BAD_T);
  const double tcur = r.run().ropt()[cc::TCUR], hu = r.run().ropt()[cc::HU];
  char line[200];
  std::snprintf(line, sizeof line, msg::kGetSensBadT, 100.0, tcur - hu, tcur);
  EXPECT_EQ(errfp.contents(), std::string(line) + "\n");
  EXPECT_EQ(cc::CVodeGetSens(r.run().mem(), 0.4, nullptr), cc::BAD_DKY);
  N_Vector wrong = cc::N_VNew(2, nullptr);
  N_Vector mixed[3] = {s.s[0], wrong, s.s[2]};
  EXPECT_EQ(cc::CVodeGetSens(r.run().mem(), 0.4, mixed), cc::BAD_DKY);
  cc::N_VFree(wrong);
}

// Adjoint sensitivities of Robertson's kinetics up to T = 40, for the two
// kinds of functional: phi = y3(T), and G = integral of y3 from 0 to T.
// The adjoint: yB' = -J^T yB - (dg/dy)^T with g = y3 for G; the gradient's
// integrand -(df/dp)^T yB.
struct AdjointData {
  Rates rates;
  bool integral = false;  // G rather than phi
  int fB_calls = 0, fQB_calls = 0;
};

int rates_adjoint(int, double, N_Vector yv, N_Vector lv, N_Vector ldot, void* data) {
  AdjointData& d = *static_cast<AdjointData*>(data);
  ++d.fB_calls;
  const double* p = d.rates.p;
  const double* y = cc::N_VData(yv);
  const double* l = cc::N_VData(lv);
  double* out = cc::N_VData(ldot);
  out[0] = -(-p[0] * l[0] + p[0] * l[1]);
  out[1] = -(p[1] * y[2] * l[0] + (-p[1] * y[2] - 2 * p[2] * y[1]) * l[1] + 2 * p[2] * y[1] * l[2]);
  out[2] = -(p[1] * y[1] * l[0] - p[1] * y[1] * l[1]) - (d.integral ? 1.0 : 0.0);
  return 0;
}

int rates_gradient(int, int, double, N_Vector yv, N_Vector lv, N_Vector qdot, void* data) {
  AdjointData& d = *static_cast<AdjointData*>(data);
  ++d.fQB_calls;
  const double* y = cc::N_VData(yv);
  const double* l = cc::N_VData(lv);
  double* out = cc::N_VData(qdot);
  out[0] = -(-y[0] * l[0] + y[0] * l[1]);
  out[1] = -(y[1] * y[2] * l[0] - y[1] * y[2] * l[1]);
  out[2] = -(-y[1] * y[1] * l[1] + y[1] * y[1] * l[2]);
  return 0;
}

Method tight_method() {
  Method m;
  m.reltol = 1e-8;
  m.abstol = {1e-12, 1e-18, 1e-10};
  return m;
}

// The adjoint gradient of phi or G at T = 40 through the layer.
std::vector<double> adjoint_gradient(bool integral, int* fB_calls = nullptr) {
  AdjointData d;
  d.integral = integral;
  ClassicRun run(classic_rhs<rates_rhs>, &d.rates, 0.0, {1.0, 0.0, 0.0}, tight_method(), nullptr, 1,
                 [](long* iopt, double*) { iopt[cc::MXSTEP] = 100000; });
  EXPECT_EQ(cc::CVDense(run.mem(), classic_dense_jac<rates_jac>, &d.rates), cc::LIN_SUCCESS);
  EXPECT_EQ(cc::CVodeAdjMalloc(run.mem(), 100), cc::SUCCESS);
  EXPECT_EQ(run.run({4.0, 40.0}).last_result, cc::SUCCESS);
  N_Vector yB = cc::N_VNew(3, nullptr), qB = cc::N_VNew(3, nullptr), yBT = cc::N_VNew(3, nullptr);
  cc::N_VData(yBT)[2] = integral ? 0.0 : 1.0;  // dphi/dy at T
  cc::AdjointProblem problem;
  problem.fB = rates_adjoint;
  problem.fQB = rates_gradient;
  problem.NqB = 3;
  problem.data = &d;
  problem.yBT = yBT;
  problem.reltol = 1e-8;
  problem.abstol = 1e-10;
  EXPECT_EQ(cc::CVodeAdjSolve(run.mem(), problem, yB, qB), cc::SUCCESS);
  std::vector<double> gradient(cc::N_VData(qB), cc::N_VData(qB) + 3);
  EXPECT_GT(d.fQB_calls, 0);
  if (fB_calls) *fB_calls = d.fB_calls;
  cc::N_VFree(yB);
  cc::N_VFree(qB);
  cc::N_VFree(yBT);
  return gradient;
}

void rates_with_integral_rhs(double t, const double* y, double* ydot, long n, void* data) {
  rates_rhs(t, y, ydot, n, data);
  ydot[3] = y[2];
}

int rates_with_integral_sens(int, int Ns, double, N_Vector y, N_Vector, N_Vector* yS,
                             N_Vector* ySdot, void* data, N_Vector, N_Vector) {
  for (int i = 0; i < Ns; ++i) {
    rates_sens(static_cast<Rates*>(data)->p, cc::N_VData(y), cc::N_VData(yS[i]), i,
               cc::N_VData(ySdot[i]));
    cc::N_VData(ySdot[i])[3] = cc::N_VData(yS[i])[2];
  }
  return 0;
}

// The same gradients by forward sensitivities: dy3(T)/dp and dy4(T)/dp.
std::vector<std::vector<double>> forward_gradients() {
  Rates rates;
  Method m = tight_method();
  m.abstol.push_back(1e-8);
  ClassicRun run(classic_rhs<rates_with_integral_rhs>, &rates, 0.0, {1.0, 0.0, 0.0, 0.0}, m,
                 nullptr, 1, [](long* iopt, double*) { iopt[cc::MXSTEP] = 100000; });
  EXPECT_EQ(cc::CVDense(run.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
  EXPECT_EQ(cc::CVodeSensMalloc(run.mem(), 3, cc::SIMULTANEOUS, rates.p, rates.p, nullptr,
                                rates_with_integral_sens, &rates, nullptr, 1),
            cc::SUCCESS);
  EXPECT_EQ(run.run({40.0}).last_result, cc::SUCCESS);
  N_Vector s[3] = {cc::N_VNew(4, nullptr), cc::N_VNew(4, nullptr), cc::N_VNew(4, nullptr)};
  EXPECT_EQ(cc::CVodeGetSens(run.mem(), 40.0, s), cc::OKAY);
  std::vector<std::vector<double>> g(2, std::vector<double>(3));
  for (int k = 0; k < 3; ++k) {
    g[0][k] = cc::N_VData(s[k])[2];
    g[1][k] = cc::N_VData(s[k])[3];
    cc::N_VFree(s[k]);
  }
  return g;
}

// Adjoint gradients agree with the forward sensitivities of the same
// functional, entry by entry, to the tolerances' order.
TEST(RobertsonAdjoint, GradientsAgreeWithForwardSensitivities) {
  const auto forward = forward_gradients();
  for (bool integral : {false, true}) {
    SCOPED_TRACE(integral ? "G = integral of y3" : "phi = y3(T)");
    const std::vector<double> adjoint = adjoint_gradient(integral);
    const std::vector<double>& expected = forward[integral ? 1 : 0];
    for (int k = 0; k < 3; ++k) {
      ASSERT_NE(expected[k], 0.0);
      EXPECT_NEAR(adjoint[k], expected[k], 1e-5 * std::fabs(expected[k])) << "dp" << k;
    }
  }
}

// And with finite differences of tight runs, for both functionals.
TEST(RobertsonAdjoint, GradientsAgreeWithFiniteDifferences) {
  const auto fd = finite_differences(true);
  for (bool integral : {false, true}) {
    SCOPED_TRACE(integral ? "G = integral of y3" : "phi = y3(T)");
    const std::vector<double> adjoint = adjoint_gradient(integral);
    for (int k = 0; k < 3; ++k) {
      const double expected = fd[k][integral ? 3 : 2];
      ASSERT_NE(expected, 0.0);
      EXPECT_NEAR(adjoint[k], expected, 1e-5 * std::fabs(expected)) << "dp" << k;
    }
  }
}

// A second backward integration after the same forward one gives the same
// gradient.
TEST(RobertsonAdjoint, ASecondBackwardIntegrationRepeatsTheFirst) {
  AdjointData d;
  ClassicRun run(classic_rhs<rates_rhs>, &d.rates, 0.0, {1.0, 0.0, 0.0}, robertson_method());
  ASSERT_EQ(cc::CVDense(run.mem(), classic_dense_jac<rates_jac>, &d.rates), cc::LIN_SUCCESS);
  ASSERT_EQ(cc::CVodeAdjMalloc(run.mem(), 50), cc::SUCCESS);
  ASSERT_EQ(run.run({4.0}).last_result, cc::SUCCESS);
  N_Vector yB = cc::N_VNew(3, nullptr), qB = cc::N_VNew(3, nullptr), yBT = cc::N_VNew(3, nullptr);
  cc::N_VData(yBT)[2] = 1.0;
  cc::AdjointProblem problem;
  problem.fB = rates_adjoint;
  problem.fQB = rates_gradient;
  problem.NqB = 3;
  problem.data = &d;
  problem.yBT = yBT;
  ASSERT_EQ(cc::CVodeAdjSolve(run.mem(), problem, yB, qB), cc::SUCCESS);
  const std::vector<double> first(cc::N_VData(qB), cc::N_VData(qB) + 3);
  ASSERT_EQ(cc::CVodeAdjSolve(run.mem(), problem, yB, qB), cc::SUCCESS);
  EXPECT_EQ(std::vector<double>(cc::N_VData(qB), cc::N_VData(qB) + 3), first);
  cc::N_VFree(yB);
  cc::N_VFree(qB);
  cc::N_VFree(yBT);
}

TEST(RobertsonAdjoint, RefusalsAreOneLineOnTheErrorFile) {
  ErrorFile errfp;
  AdjointData d;
  ClassicRun run(classic_rhs<rates_rhs>, &d.rates, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                 errfp.get());
  ASSERT_EQ(cc::CVDense(run.mem(), classic_dense_jac<rates_jac>, &d.rates), cc::LIN_SUCCESS);
  N_Vector yB = cc::N_VNew(3, nullptr), qB = cc::N_VNew(3, nullptr), short_v = cc::N_VNew(2, nullptr);
  cc::AdjointProblem problem;
  problem.fB = rates_adjoint;
  problem.fQB = rates_gradient;
  problem.NqB = 3;
  problem.data = &d;
  EXPECT_EQ(cc::CVodeAdjSolve(run.mem(), problem, yB, qB), cc::ILL_INPUT);  // no checkpoints
  EXPECT_EQ(cc::CVodeAdjMalloc(run.mem(), 0), cc::ILL_INPUT);
  ASSERT_EQ(cc::CVodeAdjMalloc(run.mem(), 10), cc::SUCCESS);
  EXPECT_EQ(cc::CVodeAdjMalloc(run.mem(), 10), cc::ILL_INPUT);
  EXPECT_EQ(cc::CVodeAdjSolve(run.mem(), problem, yB, qB), cc::ILL_INPUT);  // no forward step
  ASSERT_EQ(run.run({0.4}).last_result, cc::SUCCESS);
  cc::AdjointProblem no_fB = problem;
  no_fB.fB = nullptr;
  EXPECT_EQ(cc::CVodeAdjSolve(run.mem(), no_fB, yB, qB), cc::ILL_INPUT);
  cc::AdjointProblem no_quadratures = problem;
  no_quadratures.NqB = 0;
  EXPECT_EQ(cc::CVodeAdjSolve(run.mem(), no_quadratures, yB, qB), cc::ILL_INPUT);
  EXPECT_EQ(cc::CVodeAdjSolve(run.mem(), problem, short_v, qB), cc::ILL_INPUT);
  cc::AdjointProblem bad_tolerance = problem;
  bad_tolerance.reltol = 0.0;
  EXPECT_EQ(cc::CVodeAdjSolve(run.mem(), bad_tolerance, yB, qB), cc::ILL_INPUT);
  EXPECT_EQ(errfp.contents(),
            std::string(msg::kAdjSolveNoCheckpoints) + "\n" +
                "CVodeAdjMalloc: steps = 0 illegal (at least 1).\n" + msg::kAdjMallocAgain +
                "\n" + msg::kAdjSolveNoForward + "\n" + msg::kAdjSolveNullFunction + "\n" +
                "CVodeAdjSolve: NqB = 0 illegal (at least 1, and the same for every call).\n" +
                msg::kAdjSolveVector + "\n" + msg::kAdjSolveTolerances + "\n");
  // None of them spoilt the forward integration or the backward one after it.
  EXPECT_EQ(cc::CVodeAdjSolve(run.mem(), problem, yB, qB), cc::SUCCESS);
  cc::N_VFree(yB);
  cc::N_VFree(qB);
  cc::N_VFree(short_v);
}

}  // namespace
}  // namespace integrator_test
