// A batch over MPI ranks with the costly cells on a quarter of the ranks:
// the static split against "BatchBalance". Each rank holds C / R cells of
// the stiff kinetics; before each advance the cells of the first quarter of
// the ranks are pushed off their slow manifold (as transport near a flame
// would), so that each of their advances crosses a fast transient again.
// Efficiency: the static split's integration time summed over the ranks
// (the work), over R times the wall time of the advances (1: every rank busy
// all the time). One untimed advance first: the balance needs the costs of
// an advance before.
// Usage: mpirun -np 8 batch_ranks_bench [--cells C] [--steps S] [--dt DT]
// (BATCH_RANKS_TRACE set: the slowest rank's time of each advance too)
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "component/Halvane.h"
#include "framework/Framework.h"
#include "kinetics_model.h"
#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/BatchProblemPort.h"
#include "ports/CvodeBatchPort.h"
#include "ports/CvodeMpiPort.h"
#include "ports/MpiServicePort.h"

namespace {

constexpr int kN = kinetics::Model::kSpecies;
const double kAtol[kN] = {1e-8, 1e-14, 1e-6};

class Problem : public neo::cca::Component, public BatchProblemPort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(this, "BatchProblem", "BatchProblemPort");
  }
  int thread_safe() override { return 1; }
  int f_cell(int cell, int, double t, const double* y, double* ydot, void*) override {
    kinetics::Model m;
    m.set_cell(cell);
    m.rhs(t, y, ydot);
    return 0;
  }
  int dense_jac_cell(int cell, int N, double t, const double* y, const double*, double* J,
                     void*) override {
    kinetics::Model m;
    m.set_cell(cell);
    double* columns[kN] = {J, J + N, J + 2 * N};
    m.jacobian(t, y, columns);
    return 0;
  }
};

class Service : public neo::cca::Component, public MpiServicePort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(this, "MPIService", "MpiServicePort");
  }
  long getComm() override {
    MPI_Comm comm;
    MPI_Comm_dup(MPI_COMM_WORLD, &comm);
    return MPI_Comm_c2f(comm);
  }
  void releaseComm(long handle) override {
    MPI_Comm comm = MPI_Comm_f2c(static_cast<MPI_Fint>(handle));
    MPI_Comm_free(&comm);
  }
};

class Driver : public neo::cca::Component {
 public:
  void setServices(neo::cca::Services* services) override {
    services->registerUsesPort("solver", "CvodePort");
  }
};

struct Result {
  double wall = 0.0;
  double busy = 0.0;  // summed over the ranks
};

Result run(bool balance, int cells, int steps, double dt, int rank, int ranks) {
  framework::Framework framework;
  std::string error;
  framework.addInstance("driver", new Driver, error);
  framework.addInstance("solver", new Halvane, error);
  framework.addInstance("problem", new Problem, error);
  framework.addInstance("mpi", new Service, error);
  framework.connect("driver", "solver", "solver", "ODESolver", error);
  auto* port = dynamic_cast<CvodePort*>(framework.services("driver")->getPort("solver"));
  auto* batch = dynamic_cast<CvodeBatchPort*>(port);
  batch->use_batch_problem();
  dynamic_cast<CvodeMpiPort*>(port)->use_mpi_service();
  framework.connect("solver", "BatchProblem", "problem", "BatchProblem", error);
  framework.connect("solver", "MPIService", "mpi", "MPIService", error);
  PropObj* prop = port->get_PropObj();
  prop->setProp("UseDefaultJac", 0);
  prop->setProp("reltol", 1e-6);
  prop->setProp("PrintStats", 0);
  prop->setProp("BatchThreads", 1);
  prop->setProp("BatchBalance", balance ? 1 : 0);
  if (batch->batch_setup(cells, kN, kAtol, nullptr) != 0) MPI_Abort(MPI_COMM_WORLD, 1);
  std::vector<double> y(static_cast<size_t>(cells) * kN, 0.0);
  for (int c = 0; c < cells; ++c) y[c * kN] = 1.0;
  const bool costly = rank < (ranks + 3) / 4;
  Result result;
  double busy = 0.0;
  double start = 0.0;
  // Advance -1, untimed, gives the first timed one the costs of an advance
  // like it (and every cell crosses its first transient there).
  for (int s = -1; s < steps; ++s) {
    if (s == 0) {
      MPI_Barrier(MPI_COMM_WORLD);
      start = MPI_Wtime();
      busy = 0.0;
    }
    if (costly) {
      for (int c = 0; c < cells; ++c) {
        y[c * kN + 1] = 1e-3;
        y[c * kN] -= 1e-3;
      }
    }
    const double before = MPI_Wtime();
    batch->advance(s * dt, dt, y.data(), nullptr);
    busy += MPI_Wtime() - before;
    if (std::getenv("BATCH_RANKS_TRACE")) {
      double mine = MPI_Wtime() - before, most = 0.0;
      MPI_Reduce(&mine, &most, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
      if (rank == 0) std::printf("  advance %d: %.3f s (rank 0 %.3f s)\n", s, most, mine);
    }
  }
  MPI_Barrier(MPI_COMM_WORLD);
  result.wall = MPI_Wtime() - start;
  batch->batch_free();
  MPI_Allreduce(&busy, &result.busy, 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  int cells = 20000, steps = 10;
  double dt = 1.0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--cells") cells = std::atoi(argv[i + 1]);
    if (a == "--steps") steps = std::atoi(argv[i + 1]);
    if (a == "--dt") dt = std::atof(argv[i + 1]);
  }
  const int mine = cells / ranks;
  for (const bool balance : {false, true}) {
    const Result r = run(balance, mine, steps, dt, rank, ranks);
    // Balanced, a rank waits in the exchange for the others: its busy time
    // then includes waiting, so the useful work is the static split's.
    static double work = 0.0;
    if (!balance) work = r.busy;
    if (rank == 0)
      std::printf("%s: %d ranks, %d cells, %d advances of %g: wall %.3f s, efficiency %.3f\n",
                  balance ? "balanced" : "static  ", ranks, mine * ranks, steps, dt, r.wall,
                  work / (ranks * r.wall));
  }
  MPI_Finalize();
  return 0;
}
