// Hydrogen-air ignition (hydrogen_model.h) as a component: it provides
// "DenseJacobian" (DensePort: f and its dense Jacobian) for a solver using
// the dense linear solver and "ProblemSetup" (ProblemSetupPort) for the
// driver, and "BatchProblem" (BatchProblemPort) for batches of cells, each a
// mixture of its own at the problem's pressure (a reacting-flow code's cells;
// see examples/flow1d/). The mechanism itself (hydrogen_data.*, hydrogen_rates.*,
// hydrogen_rhs.cpp, hydrogen_jacobian.cpp) knows nothing of ports.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "hydrogen_model.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/BatchProblemPort.h"
#include "ports/DensePort.h"
#include "ports/ProblemSetupPort.h"

namespace {

// A solver set up for another N would read and write past the ends of the
// vectors: stop instead.
void check_size(int N, int expected) {
  if (N == expected) return;
  std::fprintf(stderr, "%s: called with N = %d, but the problem has %d equations\n",
               "HydrogenIgnition", N, expected);
  std::fflush(stderr);
  std::abort();
}

class HydrogenIgnition : public neo::cca::Component,
                         public neo::cca::ComponentRelease,
                         public DensePort,
                         public ProblemSetupPort,
                         public BatchProblemPort {
 public:
  void setServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->registerForRelease(this);
    services->addProvidesPort(this, "DenseJacobian", "DensePort");
    services->addProvidesPort(this, "ProblemSetup", "ProblemSetupPort");
    services->addProvidesPort(this, "BatchProblem", "BatchProblemPort");
  }

  void releaseServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->removeProvidesPort("DenseJacobian");
    services->removeProvidesPort("ProblemSetup");
    services->removeProvidesPort("BatchProblem");
  }

  // DensePort. The views alias the solver's storage: read y, write ydot and J in place.
  void f_dense(int N, double t, cca_vec* y, cca_vec* ydot, void*) override {
    check_size(N, model.size());
    model.rhs(t, y->get_data(), ydot->get_data());
  }

  void Dense_Jac(int N, cca_mat* J, void*, double t, cca_vec* y, cca_vec*, void*) override {
    check_size(N, model.size());
    model.jacobian(t, y->get_data(), J->get_data());
  }

  // BatchProblemPort. The mechanism reads only its constant tables and the
  // arguments, so any number of threads may call it at once.
  int thread_safe() override { return 1; }
  int f_cell(int, int N, double t, const double* y, double* ydot, void*) override {
    check_size(N, model.size());
    model.rhs(t, y, ydot);
    return 0;
  }
  int dense_jac_cell(int, int N, double t, const double* y, const double*, double* J,
                     void*) override {
    check_size(N, model.size());
    double* columns[hydrogen::kStateSize];
    for (int j = 0; j < hydrogen::kStateSize; ++j) columns[j] = J + j * N;
    model.jacobian(t, y, columns);
    return 0;
  }

  // ProblemSetupPort.
  int configure(const std::string& key, double value) override {
    return model.configure(key, value);
  }
  int N() override { return model.size(); }
  int half_bandwidths(int&, int&) override { return -1; }
  void initial_values(double* y0, double* atol) override { model.initial_values(y0, atol); }

 private:
  hydrogen::Model model;
};

}  // namespace

// What the framework's loader looks for: the list of "<factory> <class>"
// entries, ended by null, and the factory it names.
extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_HydrogenIgnition HydrogenIgnition";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_HydrogenIgnition() {
  return new (std::nothrow) HydrogenIgnition();
}
