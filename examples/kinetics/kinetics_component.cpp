// The stiff-kinetics problem (kinetics_model.h) as a component: it provides
// "DenseJacobian" (DensePort: f and its dense Jacobian) for a solver using the
// dense linear solver, "ProblemSetup" (ProblemSetupPort) for the driver, and
// "RootFunctions" (RootPort) for a solver asked to stop at events,
// "BatchProblem" (BatchProblemPort) for batches of cells, each cell with the
// rate constants of its index (the entry "cell" of kinetics_model.h),
// "Sensitivities" (SensitivityPort: the rate constants as parameters) for a
// solver asked for dy/dk, and "Adjoint" (AdjointPort: the gradient of the
// integral of y3) for one asked for adjoint sensitivities.
//
// To write a problem component of your own, copy this file: keep the
// registration in setServices and releaseServices, the two exported functions
// at the end, and put your mathematics behind the port operations.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "kinetics_model.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/AdjointPort.h"
#include "ports/BatchProblemPort.h"
#include "ports/DensePort.h"
#include "ports/ProblemRanges.h"
#include "ports/ProblemSetupPort.h"
#include "ports/RootPort.h"
#include "ports/SensitivityPort.h"

namespace {

// A solver set up for another N would read and write past the ends of the
// vectors: stop instead. (A driver that connects "ProblemSetup" takes N from
// the problem and cannot get this wrong.)
void check_size(int N, int expected) {
  if (N == expected) return;
  std::fprintf(stderr, "%s: called with N = %d, but the problem has %d equations\n",
               "StiffKinetics", N, expected);
  std::fflush(stderr);
  std::abort();
}

class StiffKinetics : public neo::cca::Component,
                      public neo::cca::ComponentRelease,
                      public DensePort,
                      public ProblemSetupPort,
                      public ProblemRanges,
                      public RootPort,
                      public BatchProblemPort,
                      public SensitivityPort,
                      public AdjointPort {
 public:
  void setServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->registerForRelease(this);
    // One shared Port part serves both provided ports.
    services->addProvidesPort(this, "DenseJacobian", "DensePort");
    services->addProvidesPort(this, "ProblemSetup", "ProblemSetupPort");
    services->addProvidesPort(this, "RootFunctions", "RootPort");
    services->addProvidesPort(this, "BatchProblem", "BatchProblemPort");
    services->addProvidesPort(this, "Sensitivities", "SensitivityPort");
    services->addProvidesPort(this, "Adjoint", "AdjointPort");
  }

  void releaseServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->removeProvidesPort("DenseJacobian");
    services->removeProvidesPort("ProblemSetup");
    services->removeProvidesPort("RootFunctions");
    services->removeProvidesPort("BatchProblem");
    services->removeProvidesPort("Sensitivities");
    services->removeProvidesPort("Adjoint");
  }

  // DensePort. The views alias the solver's storage: read y, write ydot and J in place.
  void f_dense(int N, double t, cca_vec* y, cca_vec* ydot, void*) override {
    check_size(N, model.size());
    model.rhs(t, y->get_data(), ydot->get_data());
  }

  void Dense_Jac(int, cca_mat* J, void*, double t, cca_vec* y, cca_vec*, void*) override {
    model.jacobian(t, y->get_data(), J->get_data());
  }

  // RootPort: gout has nrtfn() entries.
  int nrtfn() override { return kinetics::Model::kRoots; }
  int g(int N, double, cca_vec* y, cca_vec* gout, void*) override {
    check_size(N, model.size());
    model.roots(y->get_data(), gout->get_data());
    return 0;
  }

  // BatchProblemPort: each call works on a copy of the model with its cell's
  // rate constants, so that threads share nothing they write.
  int thread_safe() override { return 1; }
  int f_cell(int cell, int N, double t, const double* y, double* ydot, void*) override {
    check_size(N, model.size());
    kinetics::Model cell_model = model;
    cell_model.set_cell(cell);
    cell_model.rhs(t, y, ydot);
    return 0;
  }
  int dense_jac_cell(int cell, int N, double t, const double* y, const double*, double* J,
                     void*) override {
    check_size(N, model.size());
    kinetics::Model cell_model = model;
    cell_model.set_cell(cell);
    double* columns[kinetics::Model::kSpecies] = {J, J + N, J + 2 * N};
    cell_model.jacobian(t, y, columns);
    return 0;
  }

  // SensitivityPort: the rate constants, each its own scale.
  int num_params() override { return kinetics::Model::kParameters; }
  const char* param_name(int j) override { return kinetics::Model::parameter_name(j); }
  double* params() override { return model.parameters(); }
  const double* param_scales() override { return model.parameters(); }
  bool has_sens_rhs() override { return true; }
  int sens_rhs(int N, int Ns, double, cca_vec* y, cca_vec*, cca_vec** yS, cca_vec** ySdot,
               const int* plist, void*) override {
    check_size(N, model.size());
    for (int i = 0; i < Ns; ++i) {
      model.sensitivity_rhs(y->get_data(), yS[i]->get_data(), plist[i], ySdot[i]->get_data());
    }
    return 0;
  }

  // AdjointPort: the gradient of G = integral of y3 with respect to k1, k2, k3.
  int num_gradients() override { return kinetics::Model::kParameters; }
  int adjoint_rhs(int N, double, cca_vec* y, cca_vec* yB, cca_vec* yBdot, void*) override {
    check_size(N, model.size());
    model.adjoint_rhs(y->get_data(), yB->get_data(), yBdot->get_data());
    return 0;
  }
  int gradient_integrand(int N, int, double, cca_vec* y, cca_vec* yB, cca_vec* qBdot,
                         void*) override {
    check_size(N, model.size());
    model.gradient_integrand(y->get_data(), yB->get_data(), qBdot->get_data());
    return 0;
  }

  // ProblemSetupPort.
  int configure(const std::string& key, double value) override {
    return model.configure(key, value);
  }
  int N() override { return model.size(); }
  int half_bandwidths(int&, int&) override { return -1; }
  void initial_values(double* y0, double* atol) override { model.initial_values(y0, atol); }

  // ProblemRanges: the rate constants are positive, the cells whole numbers.
  int entry_range(const std::string& key, EntryRange& range) override {
    if (key == "cell") {
      range.lowest = 0.0;
      range.highest = kinetics::Model::kLastCell;
      range.whole = true;
      return 0;
    }
    if (key != "k1" && key != "k2" && key != "k3") return -1;
    range.lowest = 0.0;
    range.lowest_included = false;
    return 0;
  }

 private:
  kinetics::Model model;
};

}  // namespace

// What the framework's loader looks for: the list of "<factory> <class>"
// entries, ended by null, and the factory it names.
extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_StiffKinetics StiffKinetics";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_StiffKinetics() {
  return new (std::nothrow) StiffKinetics();
}
