// A problem for the plot's tests: n equations y' = -y, y(0) = 1, 2, .., n,
// which says it lies on a grid of whatever shape its entries give, fitting
// or not: "species", "nx", "ny" and the three strides; and, once any of
// "x_origin", "x_spacing", "y_origin", "y_spacing" is given, where its points lie.
// For an ensemble it takes "cell", but not "refused_cell", nor one past
// "last_cell", which, once given, it declares as the cells' range.
#include <cmath>
#include <new>

#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/DiagPort.h"
#include "ports/ProblemGridAxes.h"
#include "ports/ProblemRanges.h"
#include "ports/ProblemSetupPort.h"
#include "ports/ProblemShape.h"

namespace {

class ShapedProblem : public neo::cca::Component,
                      public neo::cca::ComponentRelease,
                      public DiagPort,
                      public ProblemSetupPort,
                      public ProblemShape,
                      public ProblemGridAxes,
                      public ProblemRanges {
 public:
  void setServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->registerForRelease(this);
    services->addProvidesPort(this, "Diag", "DiagPort");
    services->addProvidesPort(this, "ProblemSetup", "ProblemSetupPort");
  }
  void releaseServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->removeProvidesPort("Diag");
    services->removeProvidesPort("ProblemSetup");
  }

  void f_diag(int N, double, cca_vec* y, cca_vec* ydot, void*) override {
    const double* in = y->get_data();
    double* out = ydot->get_data();
    for (int i = 0; i < N; ++i) out[i] = -in[i];
  }

  int configure(const std::string& key, double value) override {
    double* axis = key == "x_origin"    ? &axes.x_origin
                   : key == "x_spacing" ? &axes.x_spacing
                   : key == "y_origin"  ? &axes.y_origin
                   : key == "y_spacing" ? &axes.y_spacing
                                        : nullptr;
    if (axis != nullptr) {
      *axis = value;
      placed = true;
      return 0;
    }
    if (value != std::floor(value)) return -2;
    if (key == "n") {
      n = static_cast<int>(value);
    } else if (key == "species") {
      shape.species = static_cast<int>(value);
    } else if (key == "nx") {
      shape.nx = static_cast<int>(value);
    } else if (key == "ny") {
      shape.ny = static_cast<int>(value);
    } else if (key == "species_stride") {
      shape.species_stride = static_cast<long>(value);
    } else if (key == "x_stride") {
      shape.x_stride = static_cast<long>(value);
    } else if (key == "y_stride") {
      shape.y_stride = static_cast<long>(value);
    } else if (key == "last_cell") {
      last_cell = value;
    } else if (key == "refused_cell") {
      refused_cell = value;
    } else if (key == "cell") {
      return value == refused_cell || (last_cell >= 0 && value > last_cell) ? -2 : 0;
    } else {
      return -1;
    }
    return 0;
  }
  int N() override { return n; }
  int half_bandwidths(int& mupper, int& mlower) override {
    mupper = mlower = 0;
    return 0;
  }
  void initial_values(double* y0, double* atol) override {
    for (int i = 0; i < n; ++i) {
      y0[i] = 1.0 + i;
      atol[i] = 1e-8;
    }
  }

  int grid_shape(GridShape& given) override {
    given = shape;
    return 0;
  }
  int entry_range(const std::string& key, EntryRange& range) override {
    if (key != "cell" || last_cell < 0) return -1;
    range.lowest = 0;
    range.highest = last_cell;
    range.whole = true;
    return 0;
  }
  int grid_axes(GridAxes& given) override {
    if (!placed) return -1;
    given = axes;
    return 0;
  }

 private:
  int n = 1;
  GridShape shape;
  double last_cell = -1, refused_cell = -1;
  bool placed = false;
  GridAxes axes;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_ShapedProblem ShapedProblem";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_ShapedProblem() {
  return new (std::nothrow) ShapedProblem();
}
