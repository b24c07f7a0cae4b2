// The reaction network (chain_model.h) as a component: "Sparse" (SparsePort:
// f, the Jacobian's pattern and values) for the sparse direct solver KLU,
// and, to compare with, "DenseJacobian" (DensePort) and "Band" (BandPort)
// over the same entries, with "ProblemSetup" (ProblemSetupPort).
#include <cstdio>
#include <cstdlib>
#include <new>

#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "chain_model.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/BandPort.h"
#include "ports/DensePort.h"
#include "ports/ProblemRanges.h"
#include "ports/ProblemSetupPort.h"
#include "ports/SparsePort.h"

namespace {

void check_size(int N, int expected) {
  if (N == expected) return;
  std::fprintf(stderr, "%s: called with N = %d, but the problem has %d equations\n",
               "ReactionChain", N, expected);
  std::fflush(stderr);
  std::abort();
}

class ReactionChain : public neo::cca::Component,
                      public neo::cca::ComponentRelease,
                      public SparsePort,
                      public DensePort,
                      public BandPort,
                      public ProblemSetupPort,
                      public ProblemRanges {
 public:
  void setServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->registerForRelease(this);
    services->addProvidesPort(this, "Sparse", "SparsePort");
    services->addProvidesPort(this, "DenseJacobian", "DensePort");
    services->addProvidesPort(this, "Band", "BandPort");
    services->addProvidesPort(this, "ProblemSetup", "ProblemSetupPort");
  }
  void releaseServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    for (const char* name : {"Sparse", "DenseJacobian", "Band", "ProblemSetup"}) {
      services->removeProvidesPort(name);
    }
  }

  // SparsePort: the pattern once per setup, the values at every evaluation.
  void f_sparse(int N, double, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, y, ydot); }
  long Sparse_nnz(int N) override {
    check_size(N, model.size());
    return model.nnz();
  }
  void Sparse_pattern(int, long, long* row_starts, long* columns) override {
    model.pattern(row_starts, columns);
  }
  void Sparse_Jac(int, SUNMatrix J, double, cca_vec* y, cca_vec*, cca_vec*, void*) override {
    model.sparse_values(y->get_data(), SM_DATA_S(J));
  }

  // DensePort and BandPort: the same entries in the other layouts.
  void f_dense(int N, double, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, y, ydot); }
  void Dense_Jac(int, cca_mat* J, void*, double, cca_vec* y, cca_vec*, void*) override {
    double** columns = J->get_data();
    model.each_entry(y->get_data(), [&](int i, int j, double v) { columns[j][i] += v; });
  }
  void f_band(int N, double, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, y, ydot); }
  void Band_Jac(int, int, int, SUNMatrix J, void*, double, cca_vec* y, cca_vec*, void*) override {
    model.each_entry(y->get_data(), [&](int i, int j, double v) { SM_ELEMENT_B(J, i, j) += v; });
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

  // ProblemRanges: the species (a multiple of 97 inside it is refused too).
  int entry_range(const std::string& key, EntryRange& range) override {
    if (key != "n") return -1;
    range.lowest = chain::Model::kFewest;
    range.highest = chain::Model::kMost;
    range.whole = true;
    return 0;
  }

 private:
  void rhs(int N, cca_vec* y, cca_vec* ydot) {
    check_size(N, model.size());
    model.rhs(y->get_data(), ydot->get_data());
  }
  chain::Model model;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_ReactionChain ReactionChain";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_ReactionChain() {
  return new (std::nothrow) ReactionChain();
}
