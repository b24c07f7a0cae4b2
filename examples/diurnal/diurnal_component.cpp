// The diurnal-kinetics problem (diurnal_model.h) as a component: it provides
// "Spgmr" (SpgmrPort: f, the preconditioner setup Precond and the
// preconditioner solve Psolve) for a solver using the Krylov linear solver,
// and "ProblemSetup" (ProblemSetupPort) for the grid and the initial state.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "diurnal_model.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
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
                        public ProblemShape {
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
    check_size(N, model.size());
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
  int N() override { return model.size(); }
  int half_bandwidths(int& mupper, int& mlower) override {
    mupper = mlower = model.half_bandwidth();
    return 0;
  }
  void initial_values(double* y0, double* atol) override { model.initial_values(y0, atol); }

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

 private:
  diurnal::Model model;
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
