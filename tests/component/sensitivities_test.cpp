// Forward and adjoint sensitivities through the ports: Robertson's kinetics
// with its three rate constants against CVODES' own answer file, adjoint
// gradients against forward sensitivities, the optional "Sensitivities" and
// "Adjoint" ports from their declaration to their release, the refusals'
// lines and the statistics reports.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "component/component_messages.h"
#include "harness.h"
#include "ports/AdjointPort.h"
#include "ports/CvodeAdjointPort.h"
#include "ports/CvodeEventPort.h"
#include "ports/CvodeSensitivityPort.h"
#include "ports/DensePort.h"
#include "ports/SensitivityPort.h"
#include "support/captured_output.h"

namespace halvane_test {
namespace {

namespace msg = component::messages;

// Robertson's kinetics, y1' = -p1 y1 + p2 y2 y3, y3' = p3 y2^2,
// y2' = -y1' - y3', with the rate constants p as parameters, and the
// adjoint system of phi = y3(T). Provides "Dense", "Parameters" and "Adjoint".
class RateConstants : public virtual neo::cca::Component,
                      public virtual DensePort,
                      public virtual SensitivityPort,
                      public virtual AdjointPort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(static_cast<DensePort*>(this), "Dense", "DensePort");
    services->addProvidesPort(static_cast<SensitivityPort*>(this), "Parameters",
                              "SensitivityPort");
    services->addProvidesPort(static_cast<AdjointPort*>(this), "Adjoint", "AdjointPort");
  }
  int num_gradients() override { return 3; }
  // yB' = -J^T yB.
  int adjoint_rhs(int, double, cca_vec* yv, cca_vec* lv, cca_vec* outv, void* f_data) override {
    adjoint_f_data = f_data;
    const double* y = yv->get_data();
    const double* l = lv->get_data();
    double* out = outv->get_data();
    out[0] = -(-p[0] * l[0] + p[0] * l[1]);
    out[1] = -(p[1] * y[2] * l[0] + (-p[1] * y[2] - 2 * p[2] * y[1]) * l[1] +
               2 * p[2] * y[1] * l[2]);
    out[2] = -(p[1] * y[1] * l[0] - p[1] * y[1] * l[1]);
    return 0;
  }
  // -(df/dp)^T yB.
  int gradient_integrand(int, int Ng, double, cca_vec* yv, cca_vec* lv, cca_vec* qv,
                         void*) override {
    seen_gradient_size = Ng == 3 && qv->get_size() == 3;
    const double* y = yv->get_data();
    const double* l = lv->get_data();
    double* q = qv->get_data();
    q[0] = -(-y[0] * l[0] + y[0] * l[1]);
    q[1] = -(y[1] * y[2] * l[0] - y[1] * y[2] * l[1]);
    q[2] = -(-y[1] * y[1] * l[1] + y[1] * y[1] * l[2]);
    return 0;
  }
  void* adjoint_f_data = nullptr;
  bool seen_gradient_size = false;
  void f_dense(int, double, cca_vec* yv, cca_vec* ydotv, void*) override {
    const double* y = yv->get_data();
    double* ydot = ydotv->get_data();
    ydot[0] = -p[0] * y[0] + p[1] * y[1] * y[2];
    ydot[2] = p[2] * y[1] * y[1];
    ydot[1] = -ydot[0] - ydot[2];
  }
  void Dense_Jac(int, cca_mat* J, void*, double, cca_vec* yv, cca_vec*, void*) override {
    const double* y = yv->get_data();
    double** a = J->get_data();
    a[0][0] = -p[0];
    a[1][0] = p[1] * y[2];
    a[2][0] = p[1] * y[1];
    a[0][1] = p[0];
    a[1][1] = -p[1] * y[2] - 2 * p[2] * y[1];
    a[2][1] = -p[1] * y[1];
    a[1][2] = 2 * p[2] * y[1];
  }
  int num_params() override { return count; }
  const char* param_name(int j) override {
    static const char* const names[3] = {"k1", "k2", "k3"};
    return j >= 0 && j < 3 ? names[j] : nullptr;
  }
  double* params() override { return p; }
  const double* param_scales() override { return p; }
  bool has_sens_rhs() override { return own_rhs; }
  int sens_rhs(int N, int Ns, double, cca_vec* yv, cca_vec*, cca_vec** yS, cca_vec** ySdot,
               const int* plist, void* f_data) override {
    ++sens_calls;
    seen_f_data = f_data;
    seen_sizes = N == 3;
    const double* y = yv->get_data();
    for (int i = 0; i < Ns; ++i) {
      seen_sizes = seen_sizes && yS[i]->get_size() == N && ySdot[i]->get_size() == N;
      const double* s = yS[i]->get_data();
      double* sd = ySdot[i]->get_data();
      sd[0] = -p[0] * s[0] + p[1] * y[2] * s[1] + p[1] * y[1] * s[2];
      sd[2] = 2 * p[2] * y[1] * s[1];
      sd[1] = -sd[0] - sd[2];
      if (plist[i] == 0) {
        sd[0] += -y[0];
        sd[1] += y[0];
      } else if (plist[i] == 1) {
        sd[0] += y[1] * y[2];
        sd[1] += -y[1] * y[2];
      } else {
        sd[1] += -y[1] * y[1];
        sd[2] += y[1] * y[1];
      }
    }
    return 0;
  }

  double p[3] = {0.04, 1.0e4, 3.0e7};
  int count = 3;
  bool own_rhs = true;
  int sens_calls = 0;
  void* seen_f_data = nullptr;
  bool seen_sizes = false;
};

class Sensitivities : public ::testing::Test {
 protected:
  Sensitivities() {
    problem = new RateConstants;
    std::string error;
    if (!h.framework.addInstance("kinetics", problem, error)) ADD_FAILURE() << error;
    sens = dynamic_cast<CvodeSensitivityPort*>(h.port);
    PropObj& p = h.props();
    p.setProp("N", 3);
    p.setProp("LinearSolver", std::string("DENSE"));
    p.setProp("UseDefaultJac", 0);
    p.setProp("PrintStats", 0);
    p.setProp("reltol", 1.0e-4);
  }
  bool connect(const char* uses, const char* provides) {
    std::string error;
    const bool ok = h.framework.connect("solver", uses, "kinetics", provides, error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
  }
  void connect_both() {
    ASSERT_TRUE(connect("DenseJacobian", "Dense"));
    ASSERT_TRUE(connect("Sensitivities", "Parameters"));
  }
  int setup() { return h.port->setup(y0.data(), atol.data(), &f_user, &jac_user); }
  std::vector<double> sensitivity(int i) {
    double* values = nullptr;
    int length = -1;
    sens->get_sensitivity(i, values, length);
    return values ? std::vector<double>(values, values + length) : std::vector<double>(length, 9);
  }

  Harness h;
  RateConstants* problem = nullptr;  // owned by the framework
  CvodeSensitivityPort* sens = nullptr;
  std::vector<double> y0{1.0, 0.0, 0.0};
  std::vector<double> atol{1.0e-8, 1.0e-14, 1.0e-6};
  int f_user = 0, jac_user = 0;
};

std::string answer_table() {
  std::ifstream in(std::string(HALVANE_ANSWERS_DIR) + "/cvsRoberts_FSA_dns_-sensi_sim_t.out");
  std::stringstream text;
  text << in.rdbuf();
  const std::string out = text.str();
  const size_t begin = out.find("4.000e-01");
  const size_t end = out.rfind("-----\n");
  return begin == std::string::npos ? "" : out.substr(begin, end + 6 - begin);
}

TEST_F(Sensitivities, RobertsonGivesCvodesAnswerFile) {
  ASSERT_NE(sens, nullptr);
  EXPECT_EQ(sens->use_sensitivities(1, 1), 0);
  connect_both();
  ASSERT_EQ(setup(), 0);
  EXPECT_EQ(sens->get_num_sensitivities(), 3);
  std::string printed;
  long* iopt = nullptr;
  double* ropt = nullptr;
  int length = 0;
  h.props().getProp("iopt", iopt, &length);
  h.props().getProp("ropt", ropt, &length);
  double tout = 0.4;
  for (int k = 0; k < 12; ++k, tout *= 10.0) {
    ASSERT_EQ(h.port->solve(tout), 0);
    double* y = nullptr;
    int n = 0;
    h.port->get_result(y, n);
    char line[200];
    std::snprintf(line, sizeof line, "%8.3e %2d  %8.3e %5ld\n", h.port->get_t(),
                  static_cast<int>(iopt[9]), ropt[3], iopt[3]);
    printed += line;
    std::snprintf(line, sizeof line, "                  Solution       %12.4e %12.4e %12.4e \n",
                  y[0], y[1], y[2]);
    printed += line;
    for (int i = 0; i < 3; ++i) {
      const std::vector<double> s = sensitivity(i);
      std::snprintf(line, sizeof line, "                  Sensitivity %d  %12.4e %12.4e %12.4e \n",
                    i + 1, s[0], s[1], s[2]);
      printed += line;
    }
    printed += "-----------------------------------------------------------------------\n";
  }
  ASSERT_NE(answer_table(), "");
  EXPECT_EQ(printed, answer_table());
  // The problem's sensitivity right-hand sides see the driver's f pointer and
  // views of N entries per parameter.
  EXPECT_GT(problem->sens_calls, 0);
  EXPECT_EQ(problem->seen_f_data, &f_user);
  EXPECT_TRUE(problem->seen_sizes);
  // Outside 0..Ns-1 there is nothing.
  EXPECT_EQ(sensitivity(3), std::vector<double>{});
  EXPECT_EQ(sensitivity(-1), std::vector<double>{});
}

TEST_F(Sensitivities, SetServicesDeclaresWhatItAlwaysDidAndTheSensitivityPortComesOnce) {
  const std::vector<std::string> before = h.solver_services->calls();
  EXPECT_FALSE(h.solver_services->hasUsesPort("Sensitivities"));
  EXPECT_EQ(sens->use_sensitivities(2, 1), 0);
  EXPECT_EQ(sens->use_sensitivities(1, 0), 0);
  std::vector<std::string> added(h.solver_services->calls().begin() + before.size(),
                                 h.solver_services->calls().end());
  EXPECT_EQ(added,
            (std::vector<std::string>{"registerUsesPort Sensitivities SensitivityPort"}));
}

TEST_F(Sensitivities, WithoutTheirPortSetupRefusesWithOneLine) {
  EXPECT_EQ(sens->use_sensitivities(1, 1), 0);
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  const CapturedOutput out = capture_output([&] { EXPECT_EQ(setup(), -1); });
  EXPECT_EQ(out.err,
            "framework: uses port \"Sensitivities\" of instance \"solver\" is not connected\n" +
                std::string(msg::kSensitivityPortMissing) + "\n");
}

// A new state would leave the sensitivities behind: restart refuses and
// keeps the integration as it was.
TEST_F(Sensitivities, RestartRefusesWhileTheyAreIntegrated) {
  auto* events = dynamic_cast<CvodeEventPort*>(h.port);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(sens->use_sensitivities(1, 1), 0);
  connect_both();
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(0.4), 0);
  const std::vector<double> before = sensitivity(0);
  std::vector<double> y{0.5, 0.0, 0.5};
  const CapturedOutput out =
      capture_output([&] { EXPECT_EQ(events->restart(h.port->get_t(), y.data()), -1); });
  EXPECT_EQ(out.err, std::string(msg::kRestartWithSensitivities) + "\n");
  EXPECT_EQ(h.port->get_t(), 0.4);
  EXPECT_EQ(sensitivity(0), before);
}

TEST_F(Sensitivities, TurnedOffAgainSetupNeitherAcquiresNorComputesThem) {
  EXPECT_EQ(sens->use_sensitivities(1, 1), 0);
  EXPECT_EQ(sens->use_sensitivities(0, 1), 0);
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(0.4), 0);
  EXPECT_EQ(sens->get_num_sensitivities(), 0);
  EXPECT_EQ(sensitivity(0), std::vector<double>{});
  EXPECT_EQ(problem->sens_calls, 0);
}

TEST_F(Sensitivities, UnknownChoicesAreRefusedWithOneLineAndChangeNothing) {
  const std::pair<int, int> cases[] = {{3, 1}, {-1, 1}, {1, 2}};
  for (const auto& c : cases) {
    const CapturedOutput out =
        capture_output([&] { EXPECT_EQ(sens->use_sensitivities(c.first, c.second), -1); });
    char line[300];
    std::snprintf(line, sizeof line, msg::kSensitivityChoice, c.first, c.second);
    EXPECT_EQ(out.err, std::string(line) + "\n");
  }
  EXPECT_FALSE(h.solver_services->hasUsesPort("Sensitivities"));
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_EQ(setup(), 0);
  EXPECT_EQ(sens->get_num_sensitivities(), 0);
}

TEST_F(Sensitivities, InitialSensitivitiesOfTheWrongLengthRefuseSetup) {
  EXPECT_EQ(sens->use_sensitivities(1, 1), 0);
  connect_both();
  const std::vector<double> values(8, 0.0);
  EXPECT_EQ(sens->set_initial_sensitivities(values.data(), 8), 0);
  const CapturedOutput out = capture_output([&] { EXPECT_EQ(setup(), -1); });
  EXPECT_EQ(out.err,
            "8 initial sensitivities given where 9 are needed (3 parameters of 3 equations): "
            "the solver was not set up.\n");
}

// Given initial sensitivities are where the integration starts: s_0 = e_1
// (as if p_0 were y1(0)) is read back at the initial time, and at t = 0.4 it
// differs from the zero start.
TEST_F(Sensitivities, GivenInitialSensitivitiesAreTheStart) {
  EXPECT_EQ(sens->use_sensitivities(2, 1), 0);
  connect_both();
  std::vector<double> values(9, 0.0);
  values[0] = 1.0;
  EXPECT_EQ(sens->set_initial_sensitivities(values.data(), 9), 0);
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(0.4), 0);
  const std::vector<double> from_e1 = sensitivity(0);
  EXPECT_EQ(sens->set_initial_sensitivities(nullptr, 0), 0);
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(0.4), 0);
  const std::vector<double> from_zero = sensitivity(0);
  ASSERT_EQ(from_e1.size(), 3u);
  ASSERT_EQ(from_zero.size(), 3u);
  // y1 decays at rate about p1 = 0.04: its response to y1(0) stays near 1.
  EXPECT_NEAR(from_e1[0] - from_zero[0], 0.98, 0.02);
}

// The final statistics gain the sensitivity system's counters, in the style
// of the others; the error statistics gain their block.
TEST_F(Sensitivities, StatisticsReportsShowTheSensitivitySystem) {
  h.props().setProp("PrintStats", 1);
  EXPECT_EQ(sens->use_sensitivities(1, 1), 0);
  connect_both();
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(40.0), 0);
  const CapturedOutput out = capture_output([&] {
    h.solver->PrintErrorStats();
    h.port->free();
  });
  EXPECT_EQ(out.out,
            "\nError Statistics.. \n\n"
            "\nInteger Statistics.. \n\n"
            "NST = 219\nNFE = 303\nNSETUPS = 41\nNNI = 301\nNCFN = 0\nQU = 3\nQCUR = 3\n"
            "LENRW = 240\nLENIW = 102\n"
            "\nReal Statistics.. \n\n"
            "HU = 1.08492\nHCUR = 1.08492\nTCUR = 40.3514\nTOLSF = 1\n"
            "\nDense Statistics.. \n\n"
            "DENSE_NJE = 4\nDENSE_LRW = 17\nDENSE_LIW = 43\n"
            "\nSensitivity Statistics.. \n\n"
            "NFSE = 302\nNFES = 0\nNETFS = 0\nNSETUPSS = 0\nNNIS = 0\nNCFNS = 0\n"
            "\nFinal Statistics.. \n\n"
            "nst = 219    nfe  = 303    nsetups = 41    nje = 4\n"
            "nni = 301    ncfn = 0      netf = 7      hu = 1.084915e+00\n \n"
            "nfSe = 302    nfeS = 0      netfS = 0      nsetupsS = 0\n"
            "nniS = 0      ncfnS = 0\n \n");
  EXPECT_EQ(out.err, "");
}

// Chosen parameters, in the driver's order: sensitivity i belongs to the
// problem's parameter plist[i], and agrees with the same parameter's
// sensitivity of a run with all of them.
TEST_F(Sensitivities, ChosenParametersInTheDriversOrder) {
  EXPECT_EQ(sens->use_sensitivities(1, 1), 0);
  connect_both();
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(40.0), 0);
  const std::vector<double> all_k1 = sensitivity(0), all_k3 = sensitivity(2);
  const int chosen[2] = {2, 0};
  EXPECT_EQ(sens->set_sensitivity_parameters(chosen, 2), 0);
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(40.0), 0);
  EXPECT_EQ(sens->get_num_sensitivities(), 2);
  const std::vector<double> k3 = sensitivity(0), k1 = sensitivity(1);
  ASSERT_EQ(k3.size(), 3u);
  ASSERT_EQ(k1.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(k3[i], all_k3[i], 1e-3 * std::fabs(all_k3[i])) << i;
    EXPECT_NEAR(k1[i], all_k1[i], 1e-3 * std::fabs(all_k1[i])) << i;
  }
  EXPECT_EQ(sensitivity(2), std::vector<double>{});
  const int outside[1] = {3};
  EXPECT_EQ(sens->set_sensitivity_parameters(outside, 1), 0);
  const CapturedOutput out = capture_output([&] { EXPECT_EQ(setup(), -1); });
  EXPECT_EQ(out.err, "Sensitivity parameter 3 is not one of the problem's 3: the solver was not "
                     "set up.\n");
}

class Adjoint : public Sensitivities {
 protected:
  Adjoint() { adj = dynamic_cast<CvodeAdjointPort*>(h.port); }
  std::vector<double> gradient() {
    double* values = nullptr;
    int length = -1;
    adj->get_gradient(values, length);
    return values ? std::vector<double>(values, values + length) : std::vector<double>(length, 9);
  }
  CvodeAdjointPort* adj = nullptr;
};

// The gradient of y3(40) by the adjoint system agrees with the forward
// sensitivities of the same run to the tolerances' order.
TEST_F(Adjoint, GradientOfTheFinalStateAgreesWithForwardSensitivities) {
  ASSERT_NE(adj, nullptr);
  h.props().setProp("reltol", 1.0e-8);
  atol = {1.0e-12, 1.0e-18, 1.0e-10};
  EXPECT_EQ(sens->use_sensitivities(1, 1), 0);
  EXPECT_EQ(adj->use_adjoint(100, 1.0e-8, 1.0e-10), 0);
  connect_both();
  ASSERT_TRUE(connect("Adjoint", "Adjoint"));
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(4.0), 0);
  ASSERT_EQ(h.port->solve(40.0), 0);
  EXPECT_EQ(gradient(), std::vector<double>{});  // before solve_adjoint
  const std::vector<double> dphi_dy = {0.0, 0.0, 1.0};
  ASSERT_EQ(adj->solve_adjoint(dphi_dy.data(), 3), 0);
  const std::vector<double> adjoint = gradient();
  ASSERT_EQ(adjoint.size(), 3u);
  // Read after the backward integration, which moved the integrator back:
  // they are still those at t = 40.
  for (int k = 0; k < 3; ++k) {
    const std::vector<double> s = sensitivity(k);
    ASSERT_EQ(s.size(), 3u);
    const double forward = s[2];
    ASSERT_NE(forward, 0.0);
    EXPECT_NEAR(adjoint[k], forward, 1e-5 * std::fabs(forward)) << "dp" << k;
  }
  double* yB = nullptr;
  int length = 0;
  adj->get_adjoint(yB, length);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(problem->adjoint_f_data, &f_user);
  EXPECT_TRUE(problem->seen_gradient_size);
}

TEST_F(Adjoint, TheAdjointPortIsDeclaredOnceOnRequest) {
  const std::vector<std::string> before = h.solver_services->calls();
  EXPECT_FALSE(h.solver_services->hasUsesPort("Adjoint"));
  EXPECT_EQ(adj->use_adjoint(10, 1e-6, 1e-8), 0);
  EXPECT_EQ(adj->use_adjoint(20, 1e-6, 1e-8), 0);
  std::vector<std::string> added(h.solver_services->calls().begin() + before.size(),
                                 h.solver_services->calls().end());
  EXPECT_EQ(added, (std::vector<std::string>{"registerUsesPort Adjoint AdjointPort"}));
}

TEST_F(Adjoint, RefusalsAreOneLineOnStandardError) {
  std::string err = capture_output([&] {
                      EXPECT_EQ(adj->use_adjoint(-1, 1e-6, 1e-8), -1);
                      EXPECT_EQ(adj->use_adjoint(10, 0.0, 1e-8), -1);
                    }).err;
  EXPECT_EQ(err,
            "use_adjoint(-1, 1e-06, 1e-08) refused: steps between checkpoints are at least 1 "
            "(0: off), the tolerances positive; nothing was changed.\n"
            "use_adjoint(10, 0, 1e-08) refused: steps between checkpoints are at least 1 "
            "(0: off), the tolerances positive; nothing was changed.\n");
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(0.4), 0);
  err = capture_output([&] { EXPECT_EQ(adj->solve_adjoint(nullptr, 0), -1); }).err;
  EXPECT_EQ(err, std::string(msg::kAdjointNotOn) + "\n");
  EXPECT_EQ(adj->use_adjoint(10, 1e-6, 1e-8), 0);
  ASSERT_TRUE(connect("Adjoint", "Adjoint"));
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(0.4), 0);
  const double two[2] = {0.0, 1.0};
  err = capture_output([&] { EXPECT_EQ(adj->solve_adjoint(two, 2), -1); }).err;
  EXPECT_EQ(err, "solve_adjoint: 2 final values given for 3 equations; nothing was integrated.\n");
  EXPECT_EQ(adj->solve_adjoint(nullptr, 0), 0);
}

}  // namespace
}  // namespace halvane_test
