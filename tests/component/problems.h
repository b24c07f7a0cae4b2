// Small problem components, one per linear solver, that record every port
// operation they receive. The problem is y' = A y with a fixed tridiagonal A,
// autonomous, so that the integrator takes the same path whatever time the
// port is shown.
#pragma once

#include <string>
#include <vector>

#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/BandPort.h"
#include "ports/DensePort.h"
#include "ports/DiagPort.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"

namespace halvane_test {

// One port operation as the problem received it.
struct PortCall {
  std::string op;  // "f", "Dense_Jac", "Band_Jac", "Precond", "Psolve"
  double t = 0.0;
  int N = 0;
  void* user_data = nullptr;   // the driver's pointer, as the port received it
  void* f_data = nullptr;      // Dense_Jac and Band_Jac
  void* matrix = nullptr;      // Dense_Jac: the view's column array; Band_Jac: J itself
  int matrix_size = 0;         // Dense_Jac: the view's order
  int mupper = 0, mlower = 0;  // Band_Jac
  int jok = 0;                 // Precond
  int* jcurPtr = nullptr;      // Precond
  long* nfePtr = nullptr;      // Precond, Psolve
  double gamma = 0.0, h = 0.0, uround = 0.0, delta = 0.0;
  int lr = 0;  // Psolve
  // The storage each view showed, null when the operation has no such view.
  double *y = nullptr, *ydot = nullptr, *fy = nullptr, *ewt = nullptr, *r = nullptr, *z = nullptr;
  int y_size = 0;
};

// The tridiagonal A, stiff enough that Newton iteration has work to do.
double coefficient(int i, int j);
// ydot = A y through the views.
void apply(int N, cca_vec* y, cca_vec* ydot);

// What every problem shares: the call log and a fault to inject.
class RecordingProblem {
 public:
  std::vector<PortCall> calls;
  // Throws from the right-hand side once this many more calls have been made (-1: never).
  int throw_after_rhs_calls = -1;
  // Whether every Jacobian handed over was all zeros on entry.
  bool jacobian_zero_on_entry = true;
  int count(const std::string& op) const;

 protected:
  // Logs one operation with what every operation has; the entry stays in reach
  // until the next one is logged.
  PortCall& record(const char* op, int N, double t, cca_vec* y, void* user_data);
  void record_rhs(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data);
};

// Provides its port as "problem".
class DenseProblem : public virtual neo::cca::Component,
                     public virtual DensePort,
                     public RecordingProblem {
 public:
  void setServices(neo::cca::Services* services) override;
  void f_dense(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) override;
  void Dense_Jac(int N, cca_mat* J, void* f_data, double t, cca_vec* y, cca_vec* ewt,
                 void* jac_data) override;
};

class BandProblem : public virtual neo::cca::Component,
                    public virtual BandPort,
                    public RecordingProblem {
 public:
  void setServices(neo::cca::Services* services) override;
  void f_band(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) override;
  void Band_Jac(int N, int mupper, int mlower, SUNMatrix J, void* f_data, double t, cca_vec* y,
                cca_vec* ewt, void* jac_data) override;
};

class DiagProblem : public virtual neo::cca::Component,
                    public virtual DiagPort,
                    public RecordingProblem {
 public:
  void setServices(neo::cca::Services* services) override;
  void f_diag(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) override;
};

// Diagonal preconditioner P = I - gamma diag(A).
class SpgmrProblem : public virtual neo::cca::Component,
                     public virtual SpgmrPort,
                     public RecordingProblem {
 public:
  void setServices(neo::cca::Services* services) override;
  void f_spgmr(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) override;
  int Precond(int N, double t, cca_vec* y, cca_vec* fy, int jok, int* jcurPtr, double gamma,
              cca_vec* ewt, double h, double uround, long* nfePtr, void* P_data) override;
  int Psolve(int N, double t, cca_vec* y, cca_vec* fy, double gamma, cca_vec* ewt, double delta,
             long* nfePtr, cca_vec* r, int lr, void* P_data, cca_vec* z) override;
  // Results handed back once the preconditioner itself has done its work.
  int precond_result = 0;
  int psolve_result = 0;

 private:
  std::vector<double> diagonal;
};

// A's tridiagonal pattern in compressed-sparse-row form.
class SparseProblem : public virtual neo::cca::Component,
                      public virtual SparsePort,
                      public RecordingProblem {
 public:
  void setServices(neo::cca::Services* services) override;
  void f_sparse(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) override;
  long Sparse_nnz(int N) override;
  void Sparse_pattern(int N, long nnz, long* row_starts, long* columns) override;
  void Sparse_Jac(int N, SUNMatrix J, double t, cca_vec* y, cca_vec* fy, cca_vec* ewt,
                  void* jac_data) override;
};

}  // namespace halvane_test
