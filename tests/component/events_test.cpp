// Root finding and stop times through the ports: SUNDIALS' own Robertson
// example with its two roots, the optional "RootFunctions" port from its
// declaration to its release, and the stop-time entry of the store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "component/component_messages.h"
#include "harness.h"
#include "neo/Services.h"
#include "ports/CvodeRootPort.h"
#include "ports/DensePort.h"
#include "ports/RootPort.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace halvane_test {
namespace {

// Robertson's kinetics with the root functions of SUNDIALS' example
// cvRoberts_dns: y1 = 1e-4 and y3 = 0.01. Provides "Dense" and "Roots".
class Robertson : public virtual neo::cca::Component,
                  public virtual DensePort,
                  public virtual RootPort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(static_cast<DensePort*>(this), "Dense", "DensePort");
    services->addProvidesPort(static_cast<RootPort*>(this), "Roots", "RootPort");
  }
  void f_dense(int, double, cca_vec* yv, cca_vec* ydotv, void*) override {
    const double* y = yv->get_data();
    double* ydot = ydotv->get_data();
    ydot[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2];
    ydot[2] = 3.0e7 * y[1] * y[1];
    ydot[1] = -ydot[0] - ydot[2];
  }
  void Dense_Jac(int, cca_mat* J, void*, double, cca_vec* yv, cca_vec*, void*) override {
    const double* y = yv->get_data();
    double** a = J->get_data();
    a[0][0] = -0.04;
    a[1][0] = 1.0e4 * y[2];
    a[2][0] = 1.0e4 * y[1];
    a[0][1] = 0.04;
    a[1][1] = -1.0e4 * y[2] - 6.0e7 * y[1];
    a[2][1] = -1.0e4 * y[1];
    a[1][2] = 6.0e7 * y[1];
  }
  int nrtfn() override { return functions; }
  int g(int, double t, cca_vec* yv, cca_vec* gv, void* user_data) override {
    g_times.push_back(t);
    g_user_data = user_data;
    g_size = gv->get_size();
    const double* y = yv->get_data();
    double* gout = gv->get_data();
    gout[0] = y[0] - 0.0001;
    gout[1] = y[2] - 0.01;
    if (t >= fail_from) return 1;
    if (t >= nan_from) gout[1] = std::nan("");
    return 0;
  }

  int functions = 2;
  double fail_from = HUGE_VAL;
  double nan_from = HUGE_VAL;
  std::vector<double> g_times;
  void* g_user_data = nullptr;
  int g_size = 0;
};

class Events : public ::testing::Test {
 protected:
  Events() {
    problem = new Robertson;
    std::string error;
    if (!h.framework.addInstance("kinetics", problem, error)) ADD_FAILURE() << error;
    roots = dynamic_cast<CvodeRootPort*>(h.port);
    PropObj& p = h.props();
    p.setProp("N", 3);
    p.setProp("LinearSolver", std::string("DENSE"));
    p.setProp("UseDefaultJac", 0);
    p.setProp("PrintStats", 0);
    p.setProp("reltol", 1.0e-4);
    p.setProp("errfp", errfile);
  }
  bool connect(const char* uses, const char* provides) {
    std::string error;
    const bool ok = h.framework.connect("solver", uses, "kinetics", provides, error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
  }
  int setup() { return h.port->setup(y0.data(), atol.data(), &f_user, &jac_user); }
  std::vector<int> root_info() {
    int* values = nullptr;
    int length = -1;
    roots->get_root_info(values, length);
    return values ? std::vector<int>(values, values + length) : std::vector<int>(length, 9);
  }

  Harness h;
  Robertson* problem = nullptr;  // owned by the framework
  CvodeRootPort* roots = nullptr;
  ScratchDirectory scratch;
  std::string errfile = scratch.path() + "/errors";
  std::vector<double> y0{1.0, 0.0, 0.0};
  std::vector<double> atol{1.0e-8, 1.0e-14, 1.0e-6};
  int f_user = 0, jac_user = 0;
};

// Prints a solution line as SUNDIALS' example prints it.
std::string output_line(double t, const double* y) {
  char line[160];
  std::snprintf(line, sizeof line, "At t = %0.4e      y =%14.6e  %14.6e  %14.6e\n", t, y[0], y[1],
                y[2]);
  return line;
}

TEST_F(Events, RobertsonGivesTheTwoRootsOfSundialsExample) {
  ASSERT_NE(roots, nullptr);
  EXPECT_EQ(roots->use_root_functions(), 0);
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_TRUE(connect("RootFunctions", "Roots"));
  ASSERT_EQ(setup(), 0);

  std::string printed;
  const CapturedOutput out = capture_output([&] {
    double tout = 0.4;
    for (int outputs = 0; outputs < 12;) {
      const int result = h.port->solve(tout);
      double* y = nullptr;
      int n = 0;
      h.port->get_result(y, n);
      printed += output_line(h.port->get_t(), y);
      if (result == 2) {
        const std::vector<int> found = root_info();
        char line[80];
        std::snprintf(line, sizeof line, "    rootsfound[] = %3d %3d\n", found[0], found[1]);
        printed += line;
        continue;  // the same output time, past the root
      }
      ASSERT_EQ(result, 0);
      EXPECT_EQ(root_info(), (std::vector<int>{0, 0}));
      ++outputs;
      tout *= 10.0;
    }
  });
  // The lines of cvRoberts_dns.out (SUNDIALS 6.4.1's examples) before its statistics.
  EXPECT_EQ(printed,
            "At t = 2.6391e-01      y =  9.899653e-01    3.470564e-05    1.000000e-02\n"
            "    rootsfound[] =   0   1\n"
            "At t = 4.0000e-01      y =  9.851641e-01    3.386242e-05    1.480205e-02\n"
            "At t = 4.0000e+00      y =  9.055097e-01    2.240338e-05    9.446793e-02\n"
            "At t = 4.0000e+01      y =  7.158017e-01    9.185037e-06    2.841892e-01\n"
            "At t = 4.0000e+02      y =  4.505360e-01    3.223271e-06    5.494608e-01\n"
            "At t = 4.0000e+03      y =  1.832299e-01    8.944378e-07    8.167692e-01\n"
            "At t = 4.0000e+04      y =  3.898902e-02    1.622006e-07    9.610108e-01\n"
            "At t = 4.0000e+05      y =  4.936383e-03    1.984224e-08    9.950636e-01\n"
            "At t = 4.0000e+06      y =  5.168093e-04    2.068293e-09    9.994832e-01\n"
            "At t = 2.0790e+07      y =  1.000000e-04    4.000397e-10    9.999000e-01\n"
            "    rootsfound[] =  -1   0\n"
            "At t = 4.0000e+07      y =  5.202440e-05    2.081083e-10    9.999480e-01\n"
            "At t = 4.0000e+08      y =  5.201061e-06    2.080435e-11    9.999948e-01\n"
            "At t = 4.0000e+09      y =  5.258603e-07    2.103442e-12    9.999995e-01\n"
            "At t = 4.0000e+10      y =  6.934511e-08    2.773804e-13    9.999999e-01\n");
  // A root is a success: no report, no message.
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(file_contents(errfile), "");
  // The example's counters: 542 steps, 754 evaluations of f (one more here, at setup).
  long* iopt = nullptr;
  int length = 0;
  h.props().getProp("iopt", iopt, &length);
  EXPECT_EQ(iopt[3], 542);
  EXPECT_EQ(iopt[4], 755);
  EXPECT_EQ(problem->g_times.size(), 570u);  // "Root fn evals"
  // g sees the driver's f pointer and a view of nrtfn values.
  EXPECT_EQ(problem->g_user_data, &f_user);
  EXPECT_EQ(problem->g_size, 2);
}

TEST_F(Events, SetServicesDeclaresWhatItAlwaysDidAndTheRootPortComesOnce) {
  const std::vector<std::string> before = h.solver_services->calls();
  EXPECT_FALSE(h.solver_services->hasUsesPort("RootFunctions"));
  roots->use_root_functions();
  roots->use_root_functions();
  std::vector<std::string> added(h.solver_services->calls().begin() + before.size(),
                                 h.solver_services->calls().end());
  EXPECT_EQ(added, (std::vector<std::string>{"registerUsesPort RootFunctions RootPort"}));
  int root_finding = -1;
  h.props().getProp("RootFinding", root_finding);
  EXPECT_EQ(root_finding, 1);
}

TEST_F(Events, WithoutUseRootFunctionsTheStoreEntryIsNotRead) {
  h.props().setProp("RootFinding", 1);
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_EQ(setup(), 0);
  EXPECT_EQ(h.port->solve(4.0), 0);
  EXPECT_TRUE(problem->g_times.empty());
  EXPECT_FALSE(h.solver_services->hasUsesPort("RootFunctions"));
}

TEST_F(Events, RootFindingTurnedOffInTheStoreHoldsNoRootPort) {
  roots->use_root_functions();
  h.props().setProp("RootFinding", 0);
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_EQ(setup(), 0);
  EXPECT_EQ(h.port->solve(4.0), 0);
  EXPECT_TRUE(problem->g_times.empty());
  EXPECT_EQ(h.solver_services->getPortCalls("RootFunctions"), 0);
  EXPECT_EQ(root_info(), std::vector<int>{});
}

TEST_F(Events, AMissingRootPortRefusesSetupWithOneLineOfItsOwn) {
  roots->use_root_functions();
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  CapturedOutput out = capture_output([&] { EXPECT_EQ(setup(), -1); });
  const std::string own = std::string(component::messages::kRootPortMissing) + "\n";
  ASSERT_GE(out.err.size(), own.size());
  EXPECT_EQ(out.err.substr(out.err.size() - own.size()), own);
  EXPECT_EQ(h.solver->cvode_mem, nullptr);
  // Nothing was acquired for the linear solver either.
  EXPECT_EQ(h.solver_services->getPortCalls("DenseJacobian"), 0);
}

TEST_F(Events, TheRootPortIsReleasedOnceByFreeAndAgainAfterTheNextSetup) {
  roots->use_root_functions();
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_TRUE(connect("RootFunctions", "Roots"));
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(setup(), 0);  // the earlier acquisition goes back first
  EXPECT_EQ(h.solver_services->outstandingUses("RootFunctions"), 1);
  h.port->free();
  EXPECT_EQ(h.solver_services->outstandingUses("RootFunctions"), 0);
  EXPECT_EQ(root_info(), std::vector<int>{});
  ASSERT_EQ(setup(), 0);
  EXPECT_EQ(h.solver_services->outstandingUses("RootFunctions"), 1);
  h.solver->releaseServices(h.solver_services);
  EXPECT_EQ(h.solver_services->outstandingUses("RootFunctions"), 0);
  EXPECT_EQ(h.solver_services->getPortCalls("RootFunctions"), 3);
  EXPECT_EQ(h.solver_services->releasePortCalls("RootFunctions"), 3);
  EXPECT_TRUE(h.solver_services->errors().empty());
  h.solver->setServices(h.solver_services);
}

TEST_F(Events, RootFunctionsSeeTheCallersTimeInAWindow) {
  roots->use_root_functions();
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_TRUE(connect("RootFunctions", "Roots"));
  ASSERT_EQ(setup(), 0);
  EXPECT_EQ(h.port->solve(100.0, 101.0), 2);
  EXPECT_GT(problem->g_times.front(), 99.0);
  EXPECT_NEAR(h.port->get_t(), 0.26391, 1e-4);  // on the integrator's axis
  EXPECT_EQ(problem->g_user_data, &f_user);      // setup's f_data, as f receives it
}

// Each bad input: solve's result and the one line on the error file.
struct BadRoot {
  const char* name;
  int functions;
  double fail_from, nan_from;
  int setup_result, solve_result;
  std::string line;  // %g: a time (see the test)
};
// Test output names the case, not the bytes of the record.
void PrintTo(const BadRoot& c, std::ostream* os) { *os << c.name; }

class BadRoots : public Events, public ::testing::WithParamInterface<BadRoot> {};

TEST_P(BadRoots, GiveADefinedResultAndOneLine) {
  const BadRoot& c = GetParam();
  problem->functions = c.functions;
  problem->fail_from = c.fail_from;
  problem->nan_from = c.nan_from;
  roots->use_root_functions();
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_TRUE(connect("RootFunctions", "Roots"));
  ASSERT_EQ(setup(), c.setup_result);
  if (c.setup_result == 0) {
    CapturedOutput out = capture_output([&] { EXPECT_EQ(h.port->solve(4.0), c.solve_result); });
    EXPECT_NE(out.out.find("Error Statistics"), std::string::npos) << out.out;
    EXPECT_EQ(root_info(), std::vector<int>(c.functions, 0));
  } else {
    EXPECT_EQ(h.solver->cvode_mem, nullptr);
  }
  char expected[300];
  // The time of the last call of g that succeeded: SUNDIALS names the start
  // of the step whose root search failed, the layer the call that gave NaN.
  double shown = 0.0;
  for (double t : problem->g_times) {
    if (t < c.fail_from) shown = t;
  }
  std::snprintf(expected, sizeof expected, c.line.c_str(), shown);
  EXPECT_EQ(file_contents(errfile), expected);
}

const BadRoot bad_roots[] = {
    {"NotANumber", 2, HUGE_VAL, 0.1, 0, -10,
     "CVode: root function g2 is not a number at t = %g.\n"},
    {"Failing", 2, 0.1, HUGE_VAL, 0, -10,
     "[CVODE ERROR] cvRcheck3: At t = %g, the rootfinding routine failed in an unrecoverable "
     "manner.\n"},
    {"NegativeCount", -1, HUGE_VAL, HUGE_VAL, -1, 0, "CVodeRootInit: nrtfn < 0 illegal.\n"},
};

INSTANTIATE_TEST_SUITE_P(Each, BadRoots, ::testing::ValuesIn(bad_roots),
                         [](const ::testing::TestParamInfo<BadRoot>& info) {
                           return info.param.name;
                         });

TEST_F(Events, AStopTimeEndsTheSolveThereWithResultOne) {
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  h.props().setProp("itask", std::string("NORMAL_TSTOP"));
  h.props().setProp("tstop", 1.5);
  ASSERT_EQ(setup(), 0);
  CapturedOutput out = capture_output([&] {
    EXPECT_EQ(h.port->solve(0.4), 0);
    EXPECT_EQ(h.port->get_t(), 0.4);
    EXPECT_EQ(h.port->solve(4.0), 1);
    EXPECT_EQ(h.port->get_t(), 1.5);
    EXPECT_EQ(h.port->solve(4.0), 1);  // and stays there
    EXPECT_EQ(h.port->get_t(), 1.5);
  });
  double* ropt = nullptr;
  int length = 0;
  h.props().getProp("ropt", ropt, &length);
  EXPECT_LE(ropt[5], 1.5);  // TCUR: never stepped past it
  EXPECT_EQ(out.out, "");
  // A later stop time lets it go on.
  h.props().setProp("tstop", 3.0);
  EXPECT_EQ(h.port->solve(4.0), 1);
  EXPECT_EQ(h.port->get_t(), 3.0);
  h.props().setProp("itask", std::string("NORMAL"));
  EXPECT_EQ(h.port->solve(4.0), 0);
  EXPECT_EQ(h.port->get_t(), 4.0);
  EXPECT_EQ(file_contents(errfile), "");
}

TEST_F(Events, TheStopTimeOfAWindowIsInTheCallersTime) {
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  h.props().setProp("itask", std::string("ONE_STEP_TSTOP"));
  h.props().setProp("tstop", 12.0);
  ASSERT_EQ(setup(), 0);
  int result = 0;
  for (int k = 0; k < 2000 && result == 0; ++k) result = h.port->solve(10.0, 20.0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(h.port->get_t(), 2.0);  // 12 - 10, on the integrator's axis
}

TEST_F(Events, AStopTimeBehindTheTimeReachedIsIllegalInput) {
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(h.port->solve(1.0), 0);
  h.props().setProp("itask", std::string("NORMAL_TSTOP"));
  h.props().setProp("tstop", 0.5);
  capture_output([&] { EXPECT_EQ(h.port->solve(4.0), -2); });
  double* ropt = nullptr;
  int length = 0;
  h.props().getProp("ropt", ropt, &length);
  char expected[240];
  std::snprintf(expected, sizeof expected,
                "CVode: the stop time 0.5 is behind the integrator's own time %g, where its last "
                "step ended (which may lie past the time the last call returned); give one ahead "
                "of it.\n",
                ropt[5]);
  EXPECT_EQ(file_contents(errfile), expected);
}

TEST_F(Events, AStopTimeThatIsNotANumberIsIllegalInput) {
  ASSERT_TRUE(connect("DenseJacobian", "Dense"));
  h.props().setProp("itask", std::string("NORMAL_TSTOP"));
  h.props().setProp("tstop", std::nan(""));
  ASSERT_EQ(setup(), 0);
  capture_output([&] { EXPECT_EQ(h.port->solve(4.0), -2); });
  EXPECT_EQ(file_contents(errfile), "CVodeSetStopTime: tstop is not a finite number.\n");
}

}  // namespace
}  // namespace halvane_test
