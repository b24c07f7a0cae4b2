// The kinetics example's rate constants through the loaded libraries: its
// forward sensitivities against CVODES' answer file for Robertson's problem,
// and the gradient of the integral of y3 by its adjoint system against
// CVODES' adjoint example's answer file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/Framework.h"
#include "framework/InstanceServices.h"
#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/CvodeAdjointPort.h"
#include "ports/CvodePort.h"
#include "ports/CvodeSensitivityPort.h"
#include "ports/PropObj.h"

namespace {

class Driver : public virtual neo::cca::Component {
 public:
  void setServices(neo::cca::Services* services) override {
    services->registerUsesPort("solver", "CvodePort");
  }
};

std::string answer(const char* name) {
  std::ifstream in(std::string(HALVANE_ANSWERS_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The solver and the kinetics example loaded and connected, the dense
// solver with the example's Jacobian and CVODES' examples' tolerances.
class KineticsRates : public ::testing::Test {
 protected:
  KineticsRates() {
    std::string error;
    if (!fw.loader().load(HALVANE_LIBRARY, error) || !fw.loader().load(KINETICS_LIBRARY, error) ||
        !fw.createInstance("solver", "Halvane", error) ||
        !fw.createInstance("kinetics", "StiffKinetics", error) ||
        !fw.addInstance("driver", new Driver, error) ||
        !fw.connect("solver", "DenseJacobian", "kinetics", "DenseJacobian", error) ||
        !fw.connect("driver", "solver", "solver", "ODESolver", error)) {
      ADD_FAILURE() << error;
      return;
    }
    solver = dynamic_cast<CvodePort*>(fw.services("driver")->getPort("solver"));
    PropObj* props = solver->get_PropObj();
    props->setProp("N", 3);
    props->setProp("UseDefaultJac", 0);
    props->setProp("PrintStats", 0);
  }
  ~KineticsRates() override {
    if (solver != nullptr) {
      solver->free();
      fw.services("driver")->releasePort("solver");
    }
  }
  bool connect(const char* uses, const char* provides) {
    std::string error;
    const bool ok = fw.connect("solver", uses, "kinetics", provides, error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
  }

  framework::Framework fw;
  CvodePort* solver = nullptr;
  double y0[3] = {1.0, 0.0, 0.0};
  double atol[3] = {1.0e-8, 1.0e-14, 1.0e-6};
};

TEST_F(KineticsRates, ForwardSensitivitiesGiveCvodesAnswerFile) {
  ASSERT_NE(solver, nullptr);
  auto* sens = dynamic_cast<CvodeSensitivityPort*>(solver);
  ASSERT_NE(sens, nullptr);
  solver->get_PropObj()->setProp("reltol", 1.0e-4);
  ASSERT_EQ(sens->use_sensitivities(1, 1), 0);
  ASSERT_TRUE(connect("Sensitivities", "Sensitivities"));
  ASSERT_EQ(solver->setup(y0, atol, nullptr, nullptr), 0);
  std::string printed;
  double tout = 0.4;
  for (int k = 0; k < 12; ++k, tout *= 10.0) {
    ASSERT_EQ(solver->solve(tout), 0);
    double* y = nullptr;
    int n = 0;
    solver->get_result(y, n);
    char line[200];
    std::snprintf(line, sizeof line, "                  Solution       %12.4e %12.4e %12.4e \n",
                  y[0], y[1], y[2]);
    printed += line;
    for (int i = 0; i < 3; ++i) {
      double* s = nullptr;
      sens->get_sensitivity(i, s, n);
      ASSERT_EQ(n, 3);
      std::snprintf(line, sizeof line, "                  Sensitivity %d  %12.4e %12.4e %12.4e \n",
                    i + 1, s[0], s[1], s[2]);
      printed += line;
    }
  }
  // The answer file's values, without its step counts and headings.
  std::string expected;
  std::istringstream lines(answer("cvsRoberts_FSA_dns_-sensi_sim_t.out"));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Solution") != std::string::npos ||
        line.find("Sensitivity ") != std::string::npos)
      expected += line + "\n";
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(printed, expected);
}

TEST_F(KineticsRates, AdjointGradientGivesCvodesAnswerFile) {
  ASSERT_NE(solver, nullptr);
  auto* adjoint = dynamic_cast<CvodeAdjointPort*>(solver);
  ASSERT_NE(adjoint, nullptr);
  solver->get_PropObj()->setProp("reltol", 1.0e-6);
  solver->get_PropObj()->setProp("iopt", std::string("MXSTEP"), 5000L);
  ASSERT_EQ(adjoint->use_adjoint(150, 1.0e-6, 1.0e-8), 0);
  ASSERT_TRUE(connect("Adjoint", "Adjoint"));
  ASSERT_EQ(solver->setup(y0, atol, nullptr, nullptr), 0);
  ASSERT_EQ(solver->solve(4.0e7), 0);
  ASSERT_EQ(adjoint->solve_adjoint(nullptr, 0), 0);
  double* g = nullptr;
  int n = 0;
  adjoint->get_gradient(g, n);
  ASSERT_EQ(n, 3);
  // The answer file's gradient, to its five digits: the example also
  // integrates G itself along the forward run, under error control, which
  // takes other forward steps and so other checkpoints.
  const std::string text = answer("cvsRoberts_ASAi_dns.out");
  const size_t at = text.find("dG/dp:");
  ASSERT_NE(at, std::string::npos);
  double expected[3] = {};
  ASSERT_EQ(std::sscanf(text.c_str() + at, "dG/dp: %lf %lf %lf", &expected[0], &expected[1],
                        &expected[2]),
            3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(g[k], expected[k], 1e-4 * std::fabs(expected[k])) << "dG/dk" << k + 1;
  }
}

}  // namespace
