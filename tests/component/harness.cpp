#include "harness.h"

#include <gtest/gtest.h>

namespace halvane_test {

const char* const uses_port_of_code[4] = {"DenseJacobian", "Band", "Diag", "Spgmr"};

namespace {
// The driver: uses the solver's "ODESolver".
class DriverComponent : public virtual neo::cca::Component {
 public:
  void setServices(neo::cca::Services* services) override {
    services->registerUsesPort("solver", "CvodePort");
  }
};
}  // namespace

Harness::Harness() {
  add("driver", new DriverComponent);
  solver = new ProbedHalvane;
  add("solver", solver);
  solver_services = framework.services("solver");
  driver_services = framework.services("driver");
  std::string error;
  if (!framework.connect("driver", "solver", "solver", "ODESolver", error)) ADD_FAILURE() << error;
  port = dynamic_cast<CvodePort*>(driver_services->getPort("solver"));
  if (port == nullptr) ADD_FAILURE() << "ODESolver does not narrow to CvodePort";
}

Harness::~Harness() {
  if (port != nullptr) driver_services->releasePort("solver");
}

void Harness::add(const std::string& name, neo::cca::Component* component) {
  std::string error;
  if (!framework.addInstance(name, component, error)) ADD_FAILURE() << error;
}

void Harness::link(const std::string& uses_port, const std::string& provider) {
  std::string error;
  if (!framework.connect("solver", uses_port, provider, "problem", error)) ADD_FAILURE() << error;
}

void Harness::configure(int N, const char* linear_solver) {
  props().setProp("N", N);
  props().setProp("LinearSolver", std::string(linear_solver));
}

DenseProblem* Harness::quiet_dense_problem(int N) {
  DenseProblem* problem = connect("DenseJacobian", new DenseProblem);
  configure(N, "DENSE");
  props().setProp("PrintStats", 0);
  return problem;
}

RecordingProblem* Harness::connect_problem_for(const std::string& linear_solver) {
  if (linear_solver == "DENSE") return connect("DenseJacobian", new DenseProblem);
  if (linear_solver == "BAND") return connect("Band", new BandProblem);
  if (linear_solver == "DIAG") return connect("Diag", new DiagProblem);
  return connect("Spgmr", new SpgmrProblem);
}

void connect_problem_ports(framework::InstanceServices& services, DensePort* dense, BandPort* band,
                           DiagPort* diag, SpgmrPort* spgmr) {
  services.connect("DenseJacobian", dense);
  services.connect("Band", band);
  services.connect("Diag", diag);
  services.connect("Spgmr", spgmr);
}

std::vector<double> ones(int N) { return filled(N, 1.0); }
std::vector<double> filled(int N, double value) { return std::vector<double>(N, value); }

}  // namespace halvane_test
