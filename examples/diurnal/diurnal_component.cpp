// The diurnal-kinetics problem (diurnal_model.h) as a component: it provides
// "Spgmr" (SpgmrPort: f, the preconditioner setup Precond and the
// preconditioner solve Psolve) for a solver using the Krylov linear solver,
// and "ProblemSetup" (ProblemSetupPort) for the grid and the initial state.
// Built with MPI, it can also be spread over ranks: narrowed to
// DistributedProblemPort, "ProblemSetup" takes the rank and the number of
// ranks, each rank then holds one block of the grid, and the right-hand side
// exchanges the blocks' edges with the neighbouring ranks (diurnal_halo.h).
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "diurnal_model.h"
#include "ports/DistributedProblemPort.h"
#include "ports/DistributionReason.h"
#ifdef DIURNAL_WITH_MPI
#include "diurnal_halo.h"
#endif
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/ProblemGridAxes.h"
#include "ports/ProblemRanges.h"
#include "ports/ProblemSetupPort.h"
#include "ports/ProblemShape.h"
#include "ports/SpgmrPort.h"

namespace {

// A solver set up for another N would read and write past the ends of the
// vectors: stop instead. (A driver that connects "ProblemSetup" takes N from
// the problem and cannot get this wrong.)
void check_size(int N, int expected) {
  if (N == expected) return;
  std::fprintf(stderr, "%s: called with N = %d, but the problem has %d equations\n",
               "DiurnalKinetics", N, expected);
  std::fflush(stderr);
  std::abort();
}

class DiurnalKinetics : public neo::cca::Component,
                        public neo::cca::ComponentRelease,
                        public SpgmrPort,
                        public ProblemSetupPort,
                        public DistributedProblemPort,
                        public DistributionReason,
                        public ProblemShape,
                        public ProblemGridAxes,
                        public ProblemRanges {
 public:
  void setServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->registerForRelease(this);
    services->addProvidesPort(this, "Spgmr", "SpgmrPort");
    services->addProvidesPort(this, "ProblemSetup", "ProblemSetupPort");
  }

  void releaseServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->removeProvidesPort("Spgmr");
    services->removeProvidesPort("ProblemSetup");
  }

  // SpgmrPort.
  void f_spgmr(int N, double t, cca_vec* y, cca_vec* ydot, void*) override {
    check_size(N, this->N());
#ifdef DIURNAL_WITH_MPI
    if (distributed) {
      model.rhs_block(t, halo.fill(model, y->get_data()), ydot->get_data());
      return;
    }
#endif
    model.rhs(t, y->get_data(), ydot->get_data());
  }

  int Precond(int, double t, cca_vec* y, cca_vec*, int jok, int* jcurPtr, double gamma, cca_vec*,
              double, double, long*, void*) override {
    return model.precond_setup(t, y->get_data(), jok, jcurPtr, gamma);
  }

  // The same block solve serves the left and the right preconditioner.
  int Psolve(int, double, cca_vec*, cca_vec*, double, cca_vec*, double, long*, cca_vec* r, int,
             void*, cca_vec* z) override {
    return model.precond_solve(r->get_data(), z->get_data());
  }

  // ProblemSetupPort.
  int configure(const std::string& key, double value) override {
    return model.configure(key, value);
  }
  int N() override { return distributed ? model.block_size() : model.size(); }
  int half_bandwidths(int& mupper, int& mlower) override {
    mupper = mlower = model.half_bandwidth();
    return 0;
  }
  void initial_values(double* y0, double* atol) override { model.initial_values(y0, atol); }

  // DistributedProblemPort: px by py blocks, py the largest divisor of the
  // number of ranks not above its square root (2 by 2 on 4 ranks, rank r at
  // block (r mod px, r / px), as in SUNDIALS' parallel diurnal example). A
  // driver that does not ask why through DistributionReason learns it from
  // rank 0's line.
  int distribute(long comm, int rank, int size) override {
    std::string why;
    const int result = distribute_saying_why(comm, rank, size, why);
    if (result != 0 && rank == 0 && !why.empty()) {
      std::fprintf(stderr, "DiurnalKinetics: %s\n", why.c_str());
      std::fflush(stderr);
    }
    return result;
  }

  // DistributionReason.
  int distribute_saying_why(long comm, int rank, int size, std::string& why) override {
    char text[200];
#ifdef DIURNAL_WITH_MPI
    int py = 1;
    for (int d = 1; d * d <= size; ++d) {
      if (size % d == 0) py = d;
    }
    const int px = size / py;
    model.set_partition(px, py, rank % px, rank / px);
    // Every rank needs a block of at least one point.
    if (!model.partition_fits()) {
      std::snprintf(text, sizeof text,
                    "a %d x %d grid cannot be cut into %d x %d blocks of at least one point each; "
                    "give more points (mx, my) or fewer ranks",
                    model.points_x(), model.points_y(), px, py);
      why = text;
      return -1;
    }
    halo.attach(MPI_Comm_f2c(static_cast<MPI_Fint>(comm)), px, py, rank % px, rank / px);
    distributed = true;
    return 0;
#else
    (void)comm;
    (void)rank;
    if (size == 1) return 0;
    std::snprintf(text, sizeof text,
                  "built without MPI, it runs on one rank only; build it with diurnal_halo.cpp "
                  "and MPI (see examples/diurnal/CMakeLists.txt)");
    why = text;
    return -1;
#endif
  }
  long global_N() override { return model.size(); }
  void global_indices(long* index) override {
    const int n = N();
    for (int k = 0; k < n; ++k) index[k] = distributed ? model.global_index(k) : k;
  }

  // ProblemShape: species i at point (jx, jy) is unknown i + 2 (jx + mx jy).
  int grid_shape(GridShape& shape) override {
    shape.species = diurnal::Model::kSpecies;
    shape.nx = model.points_x();
    shape.ny = model.points_y();
    shape.species_stride = 1;
    shape.x_stride = diurnal::Model::kSpecies;
    shape.y_stride = static_cast<long>(diurnal::Model::kSpecies) * model.points_x();
    return 0;
  }

  // ProblemGridAxes: x and y in km.
  int grid_axes(GridAxes& axes) override {
    axes.x_origin = model.x_origin();
    axes.x_spacing = model.dx();
    axes.y_origin = model.y_origin();
    axes.y_spacing = model.dy();
    return 0;
  }

  // ProblemRanges: the points along x and y (their product is bounded too).
  int entry_range(const std::string& key, EntryRange& range) override {
    if (key != "mx" && key != "my") return -1;
    range.lowest = diurnal::Model::kMinPoints;
    range.highest = diurnal::Model::kMaxPoints;
    range.whole = true;
    return 0;
  }

 private:
  diurnal::Model model;
  bool distributed = false;
#ifdef DIURNAL_WITH_MPI
  diurnal::Halo halo;
#endif
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_DiurnalKinetics DiurnalKinetics";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_DiurnalKinetics() {
  return new (std::nothrow) DiurnalKinetics();
}
