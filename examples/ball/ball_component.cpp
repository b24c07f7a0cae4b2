// The bouncing ball (ball_model.h) as a component: it provides
// "DenseJacobian" (DensePort: f and its dense Jacobian) for a solver using the
// dense linear solver, "ProblemSetup" (ProblemSetupPort) for the driver, and
// "RootFunctions" (RootPort): the height, whose fall through zero is the bounce.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ball_model.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/DensePort.h"
#include "ports/ProblemSetupPort.h"
#include "ports/RootPort.h"

namespace {

// A solver set up for another N would read and write past the ends of the
// vectors: stop instead. (A driver that connects "ProblemSetup" takes N from
// the problem and cannot get this wrong.)
void check_size(int N, int expected) {
  if (N == expected) return;
  std::fprintf(stderr, "%s: called with N = %d, but the problem has %d equations\n", "BouncingBall",
               N, expected);
  std::fflush(stderr);
  std::abort();
}

class BouncingBall : public neo::cca::Component,
                     public neo::cca::ComponentRelease,
                     public DensePort,
                     public ProblemSetupPort,
                     public RootPort {
 public:
  void setServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->registerForRelease(this);
    // One shared Port part serves both provided ports.
    services->addProvidesPort(this, "DenseJacobian", "DensePort");
    services->addProvidesPort(this, "ProblemSetup", "ProblemSetupPort");
    services->addProvidesPort(this, "RootFunctions", "RootPort");
  }

  void releaseServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->removeProvidesPort("DenseJacobian");
    services->removeProvidesPort("ProblemSetup");
    services->removeProvidesPort("RootFunctions");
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
  int nrtfn() override { return ball::Model::kRoots; }
  int g(int N, double, cca_vec* y, cca_vec* gout, void*) override {
    check_size(N, model.size());
    model.roots(y->get_data(), gout->get_data());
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
  ball::Model model;
};

}  // namespace

// What the framework's loader looks for: the list of "<factory> <class>"
// entries, ended by null, and the factory it names.
extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_BouncingBall BouncingBall";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_BouncingBall() {
  return new (std::nothrow) BouncingBall();
}
