// A batch of cells over the ranks of the run, balanced or not: each rank's
// cells come out with the bits of all the cells advanced on one rank alone,
// and with the balance on, cells of the costly rank are integrated on others.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstring>
#include <string>
#include <vector>

#include "assembly.h"
#include "component/Halvane.h"
#include "framework/Framework.h"
#include "framework/MpiService.h"
#include "kinetics_model.h"
#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/BatchProblemPort.h"
#include "ports/CvodeBatchPort.h"
#include "ports/CvodeMpiPort.h"

namespace halvane_test {
namespace {

constexpr int kN = kinetics::Model::kSpecies;
constexpr int kCells = 24;
constexpr int kAdvances = 4;

// The kinetics, each cell with the rate constants of its number; notes which
// numbers it was asked for (each cell by one thread at a time).
class Cells : public neo::cca::Component, public BatchProblemPort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(this, "BatchProblem", "BatchProblemPort");
  }
  int thread_safe() override { return 1; }
  int f_cell(int cell, int, double t, const double* y, double* ydot, void*) override {
    seen[cell] = 1;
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
  std::vector<char> seen = std::vector<char>(kCells, 0);
};

class Driver : public neo::cca::Component {
 public:
  void setServices(neo::cca::Services* services) override {
    services->registerUsesPort("solver", "CvodePort");
  }
};

// Cells first .. first + count - 1 through kAdvances advances; before each,
// the cells of `costly` (global numbers below it) are pushed off their slow
// manifold, so that they cost more. Over the ranks when `ranks`. `seen`:
// the numbers of the cells this rank's problem was asked for.
std::vector<double> advance_cells(int first, int count, int costly, bool ranks, bool balance,
                                  std::vector<char>& seen) {
  framework::Framework fw;
  std::string error;
  fw.addInstance("driver", new Driver, error);
  fw.addInstance("solver", new Halvane, error);
  auto* problem = new Cells;
  fw.addInstance("problem", problem, error);
  fw.connect("driver", "solver", "solver", "ODESolver", error);
  auto* port = dynamic_cast<CvodePort*>(fw.services("driver")->getPort("solver"));
  auto* batch = dynamic_cast<CvodeBatchPort*>(port);
  batch->use_batch_problem();
  EXPECT_TRUE(fw.connect("solver", "BatchProblem", "problem", "BatchProblem", error)) << error;
  if (ranks) {
    dynamic_cast<CvodeMpiPort*>(port)->use_mpi_service();
    fw.addInstance("mpi", new framework::MpiService(MPI_COMM_WORLD), error);
    EXPECT_TRUE(fw.connect("solver", "MPIService", "mpi", "MPIService", error)) << error;
  } else {
    batch->set_first_cell(first);
  }
  PropObj& props = *port->get_PropObj();
  props.setProp("UseDefaultJac", 0);
  props.setProp("reltol", 1e-6);
  props.setProp("PrintStats", 0);
  props.setProp("BatchThreads", 2);
  props.setProp("BatchBalance", balance ? 1 : 0);
  const double atol[kN] = {1e-8, 1e-14, 1e-6};
  EXPECT_EQ(batch->batch_setup(count, kN, atol, nullptr), 0);
  std::vector<double> y(static_cast<size_t>(count) * kN, 0.0);
  for (int c = 0; c < count; ++c) y[c * kN] = 1.0;
  for (int a = 0; a < kAdvances; ++a) {
    for (int c = 0; c < count; ++c) {
      if (first + c >= costly) continue;
      y[c * kN] -= 1e-3;
      y[c * kN + 1] = 1e-3;
    }
    EXPECT_EQ(batch->advance(a, 1.0, y.data(), nullptr), 0);
  }
  batch->batch_free();
  fw.services("driver")->releasePort("solver");
  seen = problem->seen;
  return y;
}

TEST(BatchOnRanks, EachRanksCellsHaveTheBitsOfOneRankAloneBalancedOrNot) {
  const int rank = world_rank(), size = world_size();
  int first = 0, count = 0;
  share_of(kCells, rank, size, first, count);
  int costly_first = 0, costly = 0;
  share_of(kCells, 0, size, costly_first, costly);  // rank 0's cells are the costly ones
  std::vector<char> seen;
  const std::vector<double> alone = advance_cells(0, kCells, costly, false, false, seen);
  for (const bool balance : {false, true}) {
    SCOPED_TRACE(balance ? "balanced" : "static");
    const std::vector<double> mine = advance_cells(first, count, costly, true, balance, seen);
    EXPECT_EQ(std::memcmp(mine.data(), &alone[first * kN], sizeof(double) * count * kN), 0);
    // Whether this rank integrated a cell of another's.
    int foreign = 0;
    for (int c = 0; c < kCells; ++c)
      if (seen[c] && (c < first || c >= first + count)) foreign = 1;
    int anywhere = 0;
    MPI_Allreduce(&foreign, &anywhere, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    EXPECT_EQ(anywhere, balance && size > 1 ? 1 : 0);
  }
}

}  // namespace
}  // namespace halvane_test
