#include "assembly.h"

#include <gtest/gtest.h>

#include "component/Halvane.h"
#include "neo/Services.h"
#include "ports/CvodeMpiPort.h"

namespace halvane_test {

namespace {
class DriverComponent : public virtual neo::cca::Component {
 public:
  void setServices(neo::cca::Services* services) override {
    services->registerUsesPort("solver", "CvodePort");
  }
};

void add(framework::Framework& fw, const std::string& name, neo::cca::Component* component) {
  std::string error;
  if (!fw.addInstance(name, component, error)) ADD_FAILURE() << error;
}

void connect(framework::Framework& fw, const std::string& user, const std::string& uses,
             const std::string& provider, const std::string& provides) {
  std::string error;
  if (!fw.connect(user, uses, provider, provides, error)) ADD_FAILURE() << error;
}
}  // namespace

int world_rank() {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

int world_size() {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

void share_of(int total, int rank, int size, int& first, int& count) {
  const int base = total / size;
  const int extra = total % size;
  count = base + (rank < extra ? 1 : 0);
  first = rank * base + (rank < extra ? rank : extra);
}

Assembly::Assembly(int first, int count, bool distributed) {
  add(framework, "driver", new DriverComponent);
  add(framework, "solver", new Halvane);
  problem = new CellsProblem(first, count);
  add(framework, "problem", problem);
  connect(framework, "driver", "solver", "solver", "ODESolver");
  connect(framework, "solver", "Diag", "problem", "problem");
  connect(framework, "solver", "Spgmr", "problem", "krylov");
  driver_services = framework.services("driver");
  solver_services = framework.services("solver");
  solver = dynamic_cast<CvodePort*>(driver_services->getPort("solver"));
  if (solver == nullptr) ADD_FAILURE() << "ODESolver does not narrow to CvodePort";
  if (!distributed) return;
  mpi = new framework::MpiService(MPI_COMM_WORLD);
  add(framework, "mpi", mpi);
  CvodeMpiPort* parallel = dynamic_cast<CvodeMpiPort*>(solver);
  if (parallel == nullptr || parallel->use_mpi_service() != 0) {
    ADD_FAILURE() << "ODESolver does not take an MPI service";
    return;
  }
  connect(framework, "solver", "MPIService", "mpi", "MPIService");
}

Assembly::~Assembly() {
  if (solver != nullptr) driver_services->releasePort("solver");
  // The solver first: it holds the ports of the others.
  framework.destroyInstance("solver");
}

int Assembly::setup(const char* linear_solver, double reltol) {
  PropObj& p = props();
  p.setProp("N", problem->N());
  p.setProp("LinearSolver", std::string(linear_solver));
  p.setProp("itol", std::string("SS"));
  p.setProp("reltol", reltol);
  p.setProp("abstol", 1.0e-12);
  p.setProp("PrintStats", 0);
  // The cells are stiff: the diagonal approximation needs many steps.
  p.setProp("pretype", std::string("LEFT"));
  p.setProp("iopt", "MXSTEP", 100000L);
  std::vector<double> y0;
  problem->initial_values(y0);
  return solver->setup(y0.data(), nullptr, nullptr, nullptr);
}

std::vector<double> Assembly::result() {
  double* values = nullptr;
  int length = 0;
  solver->get_result(values, length);
  return values != nullptr ? std::vector<double>(values, values + length) : std::vector<double>();
}

}  // namespace halvane_test
