// A problem component for reliability tests and the life-cycle fuzzer: N
// decoupled decays y_i' = -rate(i) y_i, offered on all four problem ports,
// with a switchboard of faults (a NaN or an exception from the right-hand
// side or the Jacobian, failing or throwing preconditioner calls, a sparse
// pattern that lies), each armed to strike after a given number of healthy
// calls.
// It also checks what the solver hands it (views of N elements over real
// storage, consistent sizes) and records every complaint.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "ports/BandPort.h"
#include "ports/DensePort.h"
#include "ports/DiagPort.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"

namespace reliability {

// Thrown by an armed fault; the only exception a solver call may pass on.
struct ProblemFault : std::runtime_error {
  ProblemFault() : std::runtime_error("problem fault") {}
};

enum class Fault { none, nan, exception };

// How the sparse Jacobian lies about its pattern (the diagonal, nnz = N).
enum class PatternLie {
  none,
  more_entries_than_nnz,  // Sparse_pattern writes N + 2 entries into room for N
  rows_changed,           // Sparse_Jac sets the row starts' second to their last
  end_past_nnz,           // Sparse_Jac sets the last row start to nnz + 100
};

// When `after` healthy calls have been made, a call misbehaves as `kind`
// (again on every later call).
struct ArmedFault {
  Fault kind = Fault::none;
  int after = 0;
  int calls = 0;
  Fault strike();  // counts the call; the fault to apply now
};

struct ArmedResult {
  int result = 0;  // returned once `after` healthy calls have been made
  bool exception = false;
  int after = 0;
  int calls = 0;
  int strike(bool& throw_now);  // counts the call; the result to return now
};

class FaultyDecayProblem : public virtual DensePort,
                           public virtual BandPort,
                           public virtual DiagPort,
                           public virtual SpgmrPort,
                           public virtual SparsePort {
 public:
  static double rate(int i) { return 1.0 + (i % 4) * 3.0; }

  ArmedFault rhs, jacobian;
  ArmedResult precond, psolve;
  PatternLie pattern_lie = PatternLie::none;
  long claimed_nnz = 0;  // what Sparse_nnz says; 0: N, the diagonal
  void heal() {
    rhs = {};
    jacobian = {};
    precond = {};
    psolve = {};
  }

  // What the solver handed over that it should not have; empty when all was well.
  std::vector<std::string> complaints;
  // Calls received, per kind.
  int rhs_calls = 0, jacobian_calls = 0, precond_calls = 0, psolve_calls = 0;

  void f_dense(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) override;
  void Dense_Jac(int N, cca_mat* J, void* f_data, double t, cca_vec* y, cca_vec* ewt,
                 void* jac_data) override;
  void f_band(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) override;
  void Band_Jac(int N, int mupper, int mlower, SUNMatrix J, void* f_data, double t, cca_vec* y,
                cca_vec* ewt, void* jac_data) override;
  void f_diag(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) override;
  void f_spgmr(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) override;
  int Precond(int N, double t, cca_vec* y, cca_vec* fy, int jok, int* jcurPtr, double gamma,
              cca_vec* ewt, double h, double uround, long* nfePtr, void* P_data) override;
  int Psolve(int N, double t, cca_vec* y, cca_vec* fy, double gamma, cca_vec* ewt, double delta,
             long* nfePtr, cca_vec* r, int lr, void* P_data, cca_vec* z) override;
  void f_sparse(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) override;
  long Sparse_nnz(int N) override;
  void Sparse_pattern(int N, long nnz, long* row_starts, long* columns) override;
  void Sparse_Jac(int N, SUNMatrix J, double t, cca_vec* y, cca_vec* fy, cca_vec* ewt,
                  void* jac_data) override;

 private:
  void right_hand_side(int N, cca_vec* y, cca_vec* ydot);
  bool view_ok(cca_vec* v, int N, const char* what);
};

}  // namespace reliability
