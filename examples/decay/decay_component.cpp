// The decay chain (decay_model.h) as a component: it provides "Diag"
// (DiagPort: f alone, from which the diagonal linear solver builds its own
// approximation of the Jacobian) and "ProblemSetup" (ProblemSetupPort).
#include <cstdio>
#include <cstdlib>
#include <new>

#include "decay_model.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/DiagPort.h"
#include "ports/ProblemRanges.h"
#include "ports/ProblemSetupPort.h"

namespace {

// A solver set up for another N would read and write past the ends of the
// vectors: stop instead. (A driver that connects "ProblemSetup" takes N from
// the problem and cannot get this wrong.)
void check_size(int N, int expected) {
  if (N == expected) return;
  std::fprintf(stderr, "%s: called with N = %d, but the problem has %d equations\n", "DecayChain",
               N, expected);
  std::fflush(stderr);
  std::abort();
}

class DecayChain : public neo::cca::Component,
                   public neo::cca::ComponentRelease,
                   public DiagPort,
                   public ProblemSetupPort,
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

  // DiagPort.
  void f_diag(int N, double t, cca_vec* y, cca_vec* ydot, void*) override {
    check_size(N, model.size());
    model.rhs(t, y->get_data(), ydot->get_data());
  }

  // ProblemSetupPort. df/dy is lower bidiagonal.
  int configure(const std::string& key, double value) override {
    return model.configure(key, value);
  }
  int N() override { return model.size(); }
  int half_bandwidths(int& mupper, int& mlower) override {
    mupper = 0;
    mlower = 1;
    return 0;
  }
  void initial_values(double* y0, double* atol) override { model.initial_values(y0, atol); }

  // ProblemRanges: the nuclides, and the decay constants, positive (and finite).
  int entry_range(const std::string& key, EntryRange& range) override {
    if (key == "n") {
      range.lowest = 1;
      range.highest = decay::Model::kMostNuclides;
      range.whole = true;
      return 0;
    }
    if (key != "lambda_min" && key != "lambda_max") return -1;
    range.lowest = 0.0;
    range.lowest_included = false;
    range.highest_included = false;  // up to infinity, which is refused
    return 0;
  }

 private:
  decay::Model model;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_DecayChain DecayChain";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_DecayChain() {
  return new (std::nothrow) DecayChain();
}
