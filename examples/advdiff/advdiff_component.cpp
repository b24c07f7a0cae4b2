// The advection-diffusion problem (advdiff_model.h) as a component: it
// provides "Band" (BandPort: f and its band Jacobian) for a solver using the
// band linear solver, and "ProblemSetup" (ProblemSetupPort), through which a
// run file sets the grid and the driver learns N and the half-bandwidths.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "advdiff_model.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/BandPort.h"
#include "ports/ProblemGridAxes.h"
#include "ports/ProblemRanges.h"
#include "ports/ProblemSetupPort.h"
#include "ports/ProblemShape.h"

namespace {

// A solver set up for another N would read and write past the ends of the
// vectors: stop instead. (A driver that connects "ProblemSetup" takes N from
// the problem and cannot get this wrong.)
void check_size(int N, int expected) {
  if (N == expected) return;
  std::fprintf(stderr, "%s: called with N = %d, but the problem has %d equations\n",
               "AdvectionDiffusion", N, expected);
  std::fflush(stderr);
  std::abort();
}

class AdvectionDiffusion : public neo::cca::Component,
                           public neo::cca::ComponentRelease,
                           public BandPort,
                           public ProblemSetupPort,
                           public ProblemShape,
                           public ProblemGridAxes,
                           public ProblemRanges {
 public:
  void setServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->registerForRelease(this);
    services->addProvidesPort(this, "Band", "BandPort");
    services->addProvidesPort(this, "ProblemSetup", "ProblemSetupPort");
  }

  void releaseServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->removeProvidesPort("Band");
    services->removeProvidesPort("ProblemSetup");
  }

  // BandPort.
  void f_band(int N, double t, cca_vec* y, cca_vec* ydot, void*) override {
    check_size(N, model.size());
    model.rhs(t, y->get_data(), ydot->get_data());
  }

  void Band_Jac(int, int, int, SUNMatrix J, void*, double t, cca_vec* y, cca_vec*, void*) override {
    model.jacobian(t, y->get_data(), J);
  }

  // ProblemSetupPort.
  int configure(const std::string& key, double value) override {
    return model.configure(key, value);
  }
  int N() override { return model.size(); }
  int half_bandwidths(int& mupper, int& mlower) override {
    mupper = mlower = model.half_bandwidth();
    return 0;
  }
  void initial_values(double* y0, double* atol) override { model.initial_values(y0, atol); }

  // ProblemShape: one species; unknown k = (j - 1) + (i - 1) my.
  int grid_shape(GridShape& shape) override {
    shape.species = 1;
    shape.nx = model.points_x();
    shape.ny = model.points_y();
    shape.species_stride = 0;
    shape.x_stride = model.points_y();
    shape.y_stride = 1;
    return 0;
  }

  // ProblemGridAxes: the first interior point lies one spacing inside the boundary.
  int grid_axes(GridAxes& axes) override {
    axes.x_origin = axes.x_spacing = model.dx();
    axes.y_origin = axes.y_spacing = model.dy();
    return 0;
  }

  // ProblemRanges: the interior points along x and y (their product is bounded too).
  int entry_range(const std::string& key, EntryRange& range) override {
    if (key != "mx" && key != "my") return -1;
    range.lowest = 1;
    range.highest = advdiff::Model::kMaxPoints;
    range.whole = true;
    return 0;
  }

 private:
  advdiff::Model model;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_AdvectionDiffusion AdvectionDiffusion";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_AdvectionDiffusion() {
  return new (std::nothrow) AdvectionDiffusion();
}
