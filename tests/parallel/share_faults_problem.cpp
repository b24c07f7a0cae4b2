// A problem component for the host's runs under mpirun that goes wrong on
// one rank when told to: independent decays y_i' = -k_i y_i, k_i = 1 + i / n,
// spread over the ranks in runs of equations. Entries: "n", the number of
// equations; "short_rank", a rank whose share is one equation short;
// "refuse_rank", a rank that refuses to be spread; "fail_rank", a rank whose
// preconditioner solve fails; "fail_cell", a cell of an ensemble whose
// "cell" entry is refused; "empty_rank", a rank that is given no equations
// (the others share them all); "explain", 1 for a refusing rank to say why
// (DistributionReason), which it otherwise leaves unsaid. Provides "ProblemSetup", "Diag", "Spgmr"
// and "RootFunctions": one function, the rank's first equation less 1/2.
#include <cstdio>
#include <new>
#include <string>

#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/DiagPort.h"
#include "ports/DistributedProblemPort.h"
#include "ports/DistributionReason.h"
#include "ports/ProblemSetupPort.h"
#include "ports/RootPort.h"
#include "ports/SpgmrPort.h"

namespace {

class ShareFaults : public neo::cca::Component,
                    public neo::cca::ComponentRelease,
                    public DiagPort,
                    public SpgmrPort,
                    public ProblemSetupPort,
                    public DistributedProblemPort,
                    public DistributionReason,
                    public RootPort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->registerForRelease(this);
    services->addProvidesPort(static_cast<DiagPort*>(this), "Diag", "DiagPort");
    services->addProvidesPort(static_cast<SpgmrPort*>(this), "Spgmr", "SpgmrPort");
    services->addProvidesPort(static_cast<ProblemSetupPort*>(this), "ProblemSetup",
                              "ProblemSetupPort");
    services->addProvidesPort(static_cast<RootPort*>(this), "RootFunctions", "RootPort");
  }
  void releaseServices(neo::cca::Services* services) override {
    services->removeProvidesPort("Diag");
    services->removeProvidesPort("Spgmr");
    services->removeProvidesPort("ProblemSetup");
    services->removeProvidesPort("RootFunctions");
  }

  int configure(const std::string& key, double value) override {
    const int whole = static_cast<int>(value);
    if (key == "n") {
      n = whole;
    } else if (key == "short_rank") {
      short_rank = whole;
    } else if (key == "refuse_rank") {
      refuse_rank = whole;
    } else if (key == "fail_rank") {
      fail_rank = whole;
    } else if (key == "fail_cell") {
      fail_cell = whole;
    } else if (key == "empty_rank") {
      empty_rank = whole;
    } else if (key == "explain") {
      explain = whole != 0;
    } else if (key == "cell") {
      return whole == fail_cell ? -2 : 0;
    } else {
      return -1;
    }
    return 0;
  }
  int distribute(long, int r, int s) override {
    rank = r;
    size = s;
    return rank == refuse_rank ? -1 : 0;
  }
  int distribute_saying_why(long comm, int r, int s, std::string& why) override {
    if (distribute(comm, r, s) == 0) return 0;
    if (explain) {
      char text[80];
      std::snprintf(text, sizeof text, "rank %d of %d refuses its share", r, s);
      why = text;
    }
    return -1;
  }
  long global_N() override { return n; }
  int N() override { return count() - (rank == short_rank ? 1 : 0); }
  void global_indices(long* index) override {
    for (int i = 0; i < N(); ++i) index[i] = first() + i;
  }
  int half_bandwidths(int&, int&) override { return -1; }
  void initial_values(double* y0, double* atol) override {
    for (int i = 0; i < N(); ++i) {
      y0[i] = 1.0;
      atol[i] = 1.0e-10;
    }
  }

  void f_diag(int N, double, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, y, ydot); }
  void f_spgmr(int N, double, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, y, ydot); }
  int Precond(int, double, cca_vec*, cca_vec*, int, int* jcurPtr, double g, cca_vec*, double,
              double, long*, void*) override {
    gamma = g;
    *jcurPtr = 1;
    return 0;
  }
  int Psolve(int N, double, cca_vec*, cca_vec*, double, cca_vec*, double, long*, cca_vec* r, int,
             void*, cca_vec* z) override {
    if (rank == fail_rank) return -1;
    for (int i = 0; i < N; ++i) z->get_data()[i] = r->get_data()[i] / (1.0 + gamma * rate(i));
    return 0;
  }

  int nrtfn() override { return 1; }
  int g(int, double, cca_vec* y, cca_vec* gout, void*) override {
    gout->get_data()[0] = y->get_data()[0] - 0.5;
    return 0;
  }

 private:
  // The ranks that hold equations, and this rank's place among them.
  int holders() const { return empty_rank >= 0 && empty_rank < size ? size - 1 : size; }
  int place() const { return empty_rank >= 0 && rank > empty_rank ? rank - 1 : rank; }
  int count() const {
    if (rank == empty_rank) return 0;
    return n / holders() + (place() < n % holders() ? 1 : 0);
  }
  int first() const {
    return place() * (n / holders()) + (place() < n % holders() ? place() : n % holders());
  }
  double rate(int i) const { return 1.0 + static_cast<double>(first() + i) / n; }
  void rhs(int N, cca_vec* y, cca_vec* ydot) {
    for (int i = 0; i < N; ++i) ydot->get_data()[i] = -rate(i) * y->get_data()[i];
  }

  int n = 12;
  int rank = 0, size = 1;
  int short_rank = -1, refuse_rank = -1, fail_rank = -1, fail_cell = -1, empty_rank = -1;
  bool explain = false;
  double gamma = 0.0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_ShareFaults ShareFaults";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_ShareFaults() {
  return new (std::nothrow) ShareFaults();
}
