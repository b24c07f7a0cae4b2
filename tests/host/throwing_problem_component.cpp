// A problem for the host's tests whose callbacks throw on request: two
// decays y_i' = -y_i on every port a linear solver or an optional feature
// reaches (dense, SPGMR, sparse, root functions, Jacobian-times-vector). The
// entry "throw" names the callback that throws, from its first call on:
// 1 f, 2 g, 3 Jtimes, 4 Sparse_Jac, 5 Sparse_pattern (at setup), 6 f with
// an exception that is no std::exception.
#include <sunmatrix/sunmatrix_sparse.h>

#include <new>
#include <stdexcept>

#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/DensePort.h"
#include "ports/JacTimesPort.h"
#include "ports/ProblemSetupPort.h"
#include "ports/RootPort.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"

namespace {

enum Thrower { kNone, kF, kG, kJtimes, kSparseJac, kSparsePattern, kFNotAnException };

class ThrowingDecay : public neo::cca::Component,
                      public neo::cca::ComponentRelease,
                      public DensePort,
                      public SpgmrPort,
                      public SparsePort,
                      public RootPort,
                      public JacTimesPort,
                      public ProblemSetupPort {
 public:
  void setServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    services->registerForRelease(this);
    services->addProvidesPort(this, "DenseJacobian", "DensePort");
    services->addProvidesPort(this, "Spgmr", "SpgmrPort");
    services->addProvidesPort(this, "Sparse", "SparsePort");
    services->addProvidesPort(this, "RootFunctions", "RootPort");
    services->addProvidesPort(this, "JacTimes", "JacTimesPort");
    services->addProvidesPort(this, "ProblemSetup", "ProblemSetupPort");
  }
  void releaseServices(neo::cca::Services* services) override {
    if (services == nullptr) return;
    for (const char* name :
         {"DenseJacobian", "Spgmr", "Sparse", "RootFunctions", "JacTimes", "ProblemSetup"}) {
      services->removeProvidesPort(name);
    }
  }

  void f_dense(int, double, cca_vec* y, cca_vec* ydot, void*) override { f(y, ydot); }
  void Dense_Jac(int, cca_mat* J, void*, double, cca_vec*, cca_vec*, void*) override {
    double** columns = J->get_data();
    for (int i = 0; i < kN; ++i) columns[i][i] = -1.0;
  }

  void f_spgmr(int, double, cca_vec* y, cca_vec* ydot, void*) override { f(y, ydot); }
  int Precond(int, double, cca_vec*, cca_vec*, int, int* jcurPtr, double, cca_vec*, double, double,
              long*, void*) override {
    *jcurPtr = 1;
    return 0;
  }
  int Psolve(int, double, cca_vec*, cca_vec*, double gamma, cca_vec*, double, long*, cca_vec* r,
             int, void*, cca_vec* z) override {
    // P = I - gamma J = (1 + gamma) I.
    for (int i = 0; i < kN; ++i) z->get_data()[i] = r->get_data()[i] / (1.0 + gamma);
    return 0;
  }

  void f_sparse(int, double, cca_vec* y, cca_vec* ydot, void*) override { f(y, ydot); }
  long Sparse_nnz(int) override { return kN; }
  void Sparse_pattern(int, long, long* row_starts, long* columns) override {
    if (thrower == kSparsePattern) throw std::runtime_error("Sparse_pattern failed on purpose");
    for (int i = 0; i <= kN; ++i) row_starts[i] = i;
    for (int i = 0; i < kN; ++i) columns[i] = i;
  }
  void Sparse_Jac(int, SUNMatrix J, double, cca_vec*, cca_vec*, cca_vec*, void*) override {
    if (thrower == kSparseJac) throw std::runtime_error("Sparse_Jac failed on purpose");
    for (int i = 0; i < kN; ++i) SM_DATA_S(J)[i] = -1.0;
  }

  int nrtfn() override { return 1; }
  int g(int, double, cca_vec* y, cca_vec* gout, void*) override {
    if (thrower == kG) throw std::runtime_error("g failed on purpose");
    gout->get_data()[0] = y->get_data()[0] - 0.5;
    return 0;
  }

  int Jtimes(int, cca_vec* v, cca_vec* Jv, double, cca_vec*, cca_vec*, void*, cca_vec*) override {
    if (thrower == kJtimes) throw std::runtime_error("Jtimes failed on purpose");
    for (int i = 0; i < kN; ++i) Jv->get_data()[i] = -v->get_data()[i];
    return 0;
  }

  int configure(const std::string& key, double value) override {
    if (key == "cell") return 0;  // an ensemble's cells are all alike
    if (key != "throw") return -1;
    if (value < kNone || value > kFNotAnException || value != static_cast<int>(value)) return -2;
    thrower = static_cast<Thrower>(static_cast<int>(value));
    return 0;
  }
  int N() override { return kN; }
  int half_bandwidths(int& mupper, int& mlower) override {
    mupper = mlower = 0;
    return 0;
  }
  void initial_values(double* y0, double* atol) override {
    for (int i = 0; i < kN; ++i) {
      y0[i] = 1.0;
      atol[i] = 1e-8;
    }
  }

 private:
  static constexpr int kN = 2;
  void f(cca_vec* y, cca_vec* ydot) {
    if (thrower == kF) throw std::runtime_error("f failed on purpose");
    if (thrower == kFNotAnException) throw 42;
    for (int i = 0; i < kN; ++i) ydot->get_data()[i] = -y->get_data()[i];
  }
  Thrower thrower = kNone;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_ThrowingDecay ThrowingDecay";
  list[1] = nullptr;
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_ThrowingDecay() {
  return new (std::nothrow) ThrowingDecay();
}
