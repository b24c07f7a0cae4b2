/*
 * Assembles a driver and a solver in an in-process framework and attaches a test problem to the
 * solver's problem port. The constructor connects the two instances and narrows the driver's port,
 * through which the later property writes and solver calls go. Linear-solver words are looked up
 * in LinearSolverTable, whose row gives the port's name and type, and ProblemOf maps that type to
 * the problem to create. Wiring errors are recorded with ADD_FAILURE, which does not stop the test
 * by itself.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <tuple>

#include "component/linear_solver_table.h"
#include "ports/CvodeSparsePort.h"

namespace halvane_test {

// Filled in the order for_each visits the rows, so an index is a linear-solver code only while
// that order follows the codes.
const std::vector<const char*> uses_port_of_code = [] {
  std::vector<const char*> names;
  LinearSolverTable::for_each([&](auto row) { names.push_back(decltype(row)::port_name); });
  return names;
}();

namespace {
// The test problem that provides each kind of problem port.
template <class Port>
struct ProblemOf;
template <>
struct ProblemOf<DensePort> {
  using type = DenseProblem;
};
template <>
struct ProblemOf<BandPort> {
  using type = BandProblem;
};
template <>
struct ProblemOf<DiagPort> {
  using type = DiagProblem;
};
template <>
struct ProblemOf<SpgmrPort> {
  using type = SpgmrProblem;
};
template <>
struct ProblemOf<SparsePort> {
  using type = SparseProblem;
};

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
  // The connection above has to exist before the port is fetched. The port stays in use until the
  // destructor releases it.
  port = dynamic_cast<CvodePort*>(driver_services->getPort("solver"));
  if (port == nullptr) ADD_FAILURE() << "ODESolver does not narrow to CvodePort";
}

// The body runs before the framework member is destroyed, so driver_services can still be used
// here.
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
  RecordingProblem* problem = nullptr;
  LinearSolverTable::with_code(LinearSolverTable::code_of(linear_solver), [&](auto row) {
    using Row = decltype(row);
    // A port on request exists once the driver has asked for it.
    if (Row::on_request) dynamic_cast<CvodeSparsePort*>(port)->use_sparse_jacobian();
    problem = connect(Row::port_name, new typename ProblemOf<typename Row::Port>::type);
  });
  // The callback did not run, so no problem was created and the caller receives null.
  if (problem == nullptr) ADD_FAILURE() << "no linear solver is called " << linear_solver;
  return problem;
}

void connect_problem_ports(framework::InstanceServices& services, DensePort* dense, BandPort* band,
                           DiagPort* diag, SpgmrPort* spgmr) {
  // Entries are picked by pointer type, so each type may appear only once. SparsePort has no
  // entry, which is why the loop needs if constexpr: a plain if would still compile std::get for
  // it and fail.
  const std::tuple<DensePort*, BandPort*, DiagPort*, SpgmrPort*> ports{dense, band, diag, spgmr};
  LinearSolverTable::for_each_port([&](auto row) {
    using Row = decltype(row);
    // Ports on request are connected by the tests that ask for them.
    if constexpr (!Row::on_request) {
      services.connect(Row::port_name, std::get<typename Row::Port*>(ports));
    }
  });
}

std::vector<double> ones(int N) { return filled(N, 1.0); }
std::vector<double> filled(int N, double value) { return std::vector<double>(N, value); }

}  // namespace halvane_test
