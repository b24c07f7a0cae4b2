// libhalvane.so as a framework meets it: what it exports, and a stiff problem
// integrated through the loader to a known answer, without MPI.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "harness.h"

namespace halvane_test {
namespace {

TEST(Library, ExportsOnlyTheFactoryTheComponentListAndTheTimeOffset) {
  const std::string command = std::string(HALVANE_NM) + " -D --defined-only " + HALVANE_LIBRARY;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string listing;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listing += buffer;
  ASSERT_EQ(pclose(pipe), 0) << listing;
  std::map<std::string, std::string> symbols;  // name -> kind
  std::istringstream lines(listing);
  std::string address, kind, name;
  while (lines >> address >> kind >> name) symbols[name] = kind;
  const std::map<std::string, std::string> expected = {
      {"create_Halvane", "T"}, {"getComponentList", "T"}, {"start_time", "B"}};
  EXPECT_EQ(symbols, expected) << listing;
}

// Robertson's chemical kinetics, with its own Jacobian:
//   y1' = -0.04 y1 + 1e4 y2 y3
//   y2' =  0.04 y1 - 1e4 y2 y3 - 3e7 y2^2
//   y3' =  3e7 y2^2
class Kinetics : public virtual neo::cca::Component, public virtual DensePort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(static_cast<DensePort*>(this), "problem", "DensePort");
  }
  void f_dense(int, double, cca_vec* y_view, cca_vec* ydot_view, void*) override {
    const double* y = y_view->get_data();
    double* ydot = ydot_view->get_data();
    ydot[0] = -0.04 * y[0] + 1e4 * y[1] * y[2];
    ydot[2] = 3e7 * y[1] * y[1];
    ydot[1] = -ydot[0] - ydot[2];
  }
  void Dense_Jac(int, cca_mat* J_view, void*, double, cca_vec* y_view, cca_vec*, void*) override {
    const double* y = y_view->get_data();
    double** J = J_view->get_data();  // J[column][row]
    J[0][0] = -0.04;
    J[1][0] = 1e4 * y[2];
    J[2][0] = 1e4 * y[1];
    J[0][1] = 0.04;
    J[1][1] = -1e4 * y[2] - 6e7 * y[1];
    J[2][1] = -1e4 * y[1];
    J[1][2] = 6e7 * y[1];
    ++jacobians;
  }
  int jacobians = 0;
};

class Driver : public virtual neo::cca::Component {
 public:
  void setServices(neo::cca::Services* services) override {
    services->registerUsesPort("solver", "CvodePort");
  }
};

TEST(Library, LoadedComponentIntegratesStiffKineticsToTheKnownAnswer) {
  framework::Framework fw;
  std::string error;
  ASSERT_TRUE(fw.loader().load(HALVANE_LIBRARY, error)) << error;
  ASSERT_TRUE(fw.createInstance("solver", "Halvane", error)) << error;
  auto* kinetics = new Kinetics;
  ASSERT_TRUE(fw.addInstance("kinetics", kinetics, error)) << error;
  ASSERT_TRUE(fw.addInstance("driver", new Driver, error)) << error;
  ASSERT_TRUE(fw.connect("solver", "DenseJacobian", "kinetics", "problem", error)) << error;
  ASSERT_TRUE(fw.connect("driver", "solver", "solver", "ODESolver", error)) << error;
  framework::InstanceServices* driver = fw.services("driver");
  auto* solver = dynamic_cast<CvodePort*>(driver->getPort("solver"));
  ASSERT_NE(solver, nullptr);

  PropObj* props = solver->get_PropObj();
  props->setProp("N", 3);
  props->setProp("UseDefaultJac", 0);
  props->setProp("reltol", 1e-8);
  props->setProp("PrintStats", 0);
  props->setProp("iopt", std::string("MXSTEP"), 5000L);
  double y0[3] = {1.0, 0.0, 0.0};
  double abstol[3] = {1e-12, 1e-16, 1e-12};
  ASSERT_EQ(solver->setup(y0, abstol, nullptr, nullptr), 0);
  for (double tout : {0.4, 4.0, 40.0}) ASSERT_EQ(solver->solve(tout), 0) << tout;
  EXPECT_EQ(solver->get_t(), 40.0);
  EXPECT_GT(kinetics->jacobians, 0);

  // Reference values at t = 40 from a high-accuracy solution.
  const double reference[3] = {0.7158270687193941, 9.185534764557338e-06, 0.2841637457458413};
  double* y = nullptr;
  int length = 0;
  solver->get_result(y, length);
  ASSERT_EQ(length, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[i], reference[i], 1e-5 * reference[i]) << i;
  EXPECT_NEAR(y[0] + y[1] + y[2], 1.0, 1e-7);
  EXPECT_DOUBLE_EQ(solver->get_max(), y[0]);

  solver->free();
  driver->releasePort("solver");
  EXPECT_EQ(fw.services("solver")->totalOutstandingUses(), 0);

  // A serial run never maps the solver's MPI library (nor MPI with it).
  std::ifstream maps("/proc/self/maps");
  std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_EQ(mapped.find("libhalvane_mpi"), std::string::npos);
}

}  // namespace
}  // namespace halvane_test
