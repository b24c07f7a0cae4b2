// A problem component whose mathematics are Python callables: f(t, y, ydot)
// on NumPy views of the solver's own vectors, a Jacobian written into a view
// of the solver's matrix (dense, band or sparse), root functions g(t, y). It
// provides the problem port of every linear solver, "ProblemSetup" and
// "RootFunctions", so one instance serves whichever solver a driver picks.
// The framework creates it from this module, as from any component library
// ("CallableProblem"); the driver then gives it its callables (bind).
//
// A Python exception leaves a callable as pybind11::error_already_set; the
// solver keeps it, abandons the integration and throws it on from solve,
// where the driver hands it back to Python with its traceback.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "NumpyViews.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "ports/BandPort.h"
#include "ports/DensePort.h"
#include "ports/DiagPort.h"
#include "ports/ProblemSetupPort.h"
#include "ports/RootPort.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"

namespace halvane_python {

struct Callables {
  pybind11::object f;    // f(t, y, ydot)
  pybind11::object jac;  // jac(t, y, J), or None: difference quotients
  std::vector<pybind11::object> events;  // each g(t, y) -> float
  std::vector<double> y0, atol;
  bool banded = false;
  int mupper = 0, mlower = 0;
  std::vector<long> row_starts, columns;  // the sparse Jacobian's pattern (CSR)
};

class CallableProblem : public neo::cca::Component,
                        public neo::cca::ComponentRelease,
                        public DensePort,
                        public BandPort,
                        public DiagPort,
                        public SpgmrPort,
                        public SparsePort,
                        public ProblemSetupPort,
                        public RootPort {
 public:
  static constexpr const char* kClass = "CallableProblem";

  // The callables of the next integration; release before they go.
  void bind(Callables callables);
  void release();

  void setServices(neo::cca::Services* services) override;
  void releaseServices(neo::cca::Services* services) override;

  void f_dense(int N, double t, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, t, y, ydot); }
  void f_band(int N, double t, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, t, y, ydot); }
  void f_diag(int N, double t, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, t, y, ydot); }
  void f_spgmr(int N, double t, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, t, y, ydot); }
  void f_sparse(int N, double t, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, t, y, ydot); }

  void Dense_Jac(int N, cca_mat* J, void*, double t, cca_vec* y, cca_vec*, void*) override;
  void Band_Jac(int N, int mupper, int mlower, SUNMatrix J, void*, double t, cca_vec* y, cca_vec*,
                void*) override;
  long Sparse_nnz(int N) override;
  void Sparse_pattern(int N, long nnz, long* row_starts, long* columns) override;
  void Sparse_Jac(int N, SUNMatrix J, double t, cca_vec* y, cca_vec*, cca_vec*, void*) override;

  // Without a preconditioner of its own: the identity.
  int Precond(int, double, cca_vec*, cca_vec*, int, int* jcurPtr, double, cca_vec*, double, double,
              long*, void*) override;
  int Psolve(int, double, cca_vec*, cca_vec*, double, cca_vec*, double, long*, cca_vec* r, int,
             void*, cca_vec* z) override;

  int configure(const std::string&, double) override { return -1; }
  int N() override { return static_cast<int>(callables.y0.size()); }
  int half_bandwidths(int& mupper, int& mlower) override;
  void initial_values(double* y0, double* atol) override;

  int nrtfn() override { return static_cast<int>(callables.events.size()); }
  int g(int N, double t, cca_vec* y, cca_vec* gout, void*) override;

 private:
  void rhs(int N, double t, cca_vec* y, cca_vec* ydot);
  // jac(t, y, J) with J a view of the solver's matrix; a returned array (or
  // sparse matrix, by its data) is copied into J instead.
  void jacobian(double t, pybind11::array_t<double>& y, pybind11::array_t<double> J);

  Callables callables;
  VectorViews states{false};
  VectorViews derivatives{true};
};

}  // namespace halvane_python
