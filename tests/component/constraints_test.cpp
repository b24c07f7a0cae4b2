// Sign constraints on the solution through the store's "constraints" array:
// a chemistry that loose tolerances drive negative, a component falling at a
// constant rate through its bound, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "neo/Services.h"
#include "ports/DensePort.h"
#include "ports/PropArrays.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace halvane_test {
namespace {

// Robertson's kinetics, or with `falling` y1' = -1 (y2' = y3' = 0).
class Kinetics : public virtual neo::cca::Component, public virtual DensePort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(static_cast<DensePort*>(this), "Dense", "DensePort");
  }
  void f_dense(int, double, cca_vec* yv, cca_vec* ydotv, void*) override {
    const double* y = yv->get_data();
    double* ydot = ydotv->get_data();
    if (falling) {
      ydot[0] = -1.0;
      ydot[1] = ydot[2] = 0.0;
      return;
    }
    ydot[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2];
    ydot[2] = 3.0e7 * y[1] * y[1];
    ydot[1] = -ydot[0] - ydot[2];
  }
  void Dense_Jac(int, cca_mat*, void*, double, cca_vec*, cca_vec*, void*) override {}

  bool falling = false;
};

class Constraints : public ::testing::Test {
 protected:
  Constraints() {
    problem = new Kinetics;
    std::string error;
    if (!h.framework.addInstance("kinetics", problem, error)) ADD_FAILURE() << error;
    if (!h.framework.connect("solver", "DenseJacobian", "kinetics", "Dense", error)) {
      ADD_FAILURE() << error;
    }
    arrays = dynamic_cast<PropArrays*>(&h.props());
    PropObj& p = h.props();
    p.setProp("N", 3);
    p.setProp("LinearSolver", std::string("DENSE"));
    p.setProp("PrintStats", 0);
    // Loose enough for Robertson's y2 to go negative, and then all of it.
    p.setProp("itol", std::string("SS"));
    p.setProp("abstol", 1.0e-6);
    p.setProp("reltol", 1.0e-3);
    p.setProp("errfp", errfile);
  }
  int setup() { return h.port->setup(y0.data(), nullptr, nullptr, nullptr); }
  std::string state_line(int result) {
    double* y = nullptr;
    int n = 0;
    h.port->get_result(y, n);
    char line[160];
    std::snprintf(line, sizeof line, "%d t = %.4e y = %13.6e %13.6e %13.6e\n", result,
                  h.port->get_t(), y[0], y[1], y[2]);
    return line;
  }

  Harness h;
  Kinetics* problem = nullptr;  // owned by the framework
  PropArrays* arrays = nullptr;
  ScratchDirectory scratch;
  std::string errfile = scratch.path() + "/errors";
  std::vector<double> y0{1.0, 0.0, 0.0};
};

// With and without constraints, Robertson's kinetics at the last outputs.
struct ChemistryCase {
  const char* name;
  std::vector<double> constraints;
  std::string last_lines;
};
void PrintTo(const ChemistryCase& c, std::ostream* os) { *os << c.name; }

class Chemistry : public Constraints, public ::testing::WithParamInterface<ChemistryCase> {};

TEST_P(Chemistry, StaysNonNegativeOnlyUnderItsConstraints) {
  const ChemistryCase& c = GetParam();
  ASSERT_NE(arrays, nullptr);
  ASSERT_EQ(
      arrays->setArray("constraints", c.constraints.data(), static_cast<int>(c.constraints.size())),
      0);
  ASSERT_EQ(setup(), 0);
  std::string printed;
  for (double tout = 0.4; tout < 5.0e10; tout *= 10.0) {
    const int result = h.port->solve(tout);
    if (tout > 4.0e8) printed += state_line(result);
    ASSERT_EQ(result, 0);
  }
  EXPECT_EQ(printed, c.last_lines);
  EXPECT_EQ(file_contents(errfile), "");
}

const ChemistryCase chemistry_cases[] = {
    {"Unconstrained",
     {},
     "0 t = 4.0000e+09 y = -1.196026e+06 -3.999993e-06  1.196027e+06\n"
     "0 t = 4.0000e+10 y = -1.847433e+07 -4.000000e-06  1.847433e+07\n"},
    {"AllNonNegative",
     {1.0, 1.0, 1.0},
     "0 t = 4.0000e+09 y =  6.683217e-18  3.019182e-24  1.000001e+00\n"
     "0 t = 4.0000e+10 y =  2.476048e-17  5.387595e-23  1.000001e+00\n"},
};
INSTANTIATE_TEST_SUITE_P(Each, Chemistry, ::testing::ValuesIn(chemistry_cases),
                         [](const ::testing::TestParamInfo<ChemistryCase>& info) {
                           return info.param.name;
                         });

TEST_F(Constraints, AComponentFallingThroughItsBoundEndsInTheIntegratorsFailureNotInNaN) {
  problem->falling = true;
  const double codes[] = {1.0, 0.0, 0.0};
  ASSERT_EQ(arrays->setArray("constraints", codes, 3), 0);
  ASSERT_EQ(setup(), 0);
  std::string report;
  const CapturedOutput out = capture_output([&] { report = state_line(h.port->solve(2.0)); });
  // The predictor gets y1 exactly, so no step size can be had from the
  // corrector: each step that crosses y1 = 0 is cut by 0.1, and the steps
  // run out with y1 held at its bound.
  EXPECT_EQ(report, "-3 t = 1.0001e+00 y =  0.000000e+00  0.000000e+00  0.000000e+00\n");
  double* ropt = nullptr;
  int length = 0;
  h.props().getProp("ropt", ropt, &length);
  EXPECT_TRUE(std::isfinite(ropt[4]));  // HCUR
  EXPECT_EQ(file_contents(errfile),
            "[CVODE ERROR] CVode: At t = 1.0001, mxstep steps taken before reaching tout.\n");
  EXPECT_NE(out.out.find("Error Statistics"), std::string::npos);
}

// Each fault: setup's and the first solve's results, and the lines.
struct ConstraintFault {
  const char* name;
  int n_at_setup;
  std::vector<double> y0;
  int setup_result, solve_result;
  std::string err, error_file;
};
void PrintTo(const ConstraintFault& c, std::ostream* os) { *os << c.name; }

class ConstraintFaults : public Constraints,
                         public ::testing::WithParamInterface<ConstraintFault> {};

TEST_P(ConstraintFaults, GiveTheirResultAndLine) {
  const ConstraintFault& c = GetParam();
  const double codes[] = {2.0, 1.0, 1.0};
  ASSERT_EQ(arrays->setArray("constraints", codes, 3), 0);
  h.props().setProp("N", c.n_at_setup);
  y0 = c.y0;
  int solved = 0;
  const CapturedOutput out = capture_output([&] {
    EXPECT_EQ(setup(), c.setup_result);
    if (c.setup_result == 0) solved = h.port->solve(1.0);
  });
  EXPECT_EQ(solved, c.solve_result);
  EXPECT_EQ(out.err, c.err);
  EXPECT_EQ(file_contents(errfile), c.error_file);
}

const ConstraintFault constraint_faults[] = {
    {"NChangedSinceTheArray",
     2,
     {1.0, 0.0},
     -1,
     0,
     "The constraints array has 3 entries for N = 2: the solver was not set up.\n",
     ""},
    {"InitialStateBreaksOne",
     3,
     {0.0, 0.0, 0.0},
     0,
     -2,
     "",
     "[CVODE ERROR] cvInitialSetup: y0 fails to satisfy constraints.\n"},
};
INSTANTIATE_TEST_SUITE_P(Each, ConstraintFaults, ::testing::ValuesIn(constraint_faults),
                         [](const ::testing::TestParamInfo<ConstraintFault>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace halvane_test
