#include "faulty_decay_problem.h"

#include <cmath>
#include <limits>

#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_sparse.h>

namespace reliability {

bool FaultyDecayProblem::view_ok(cca_vec* v, int N, const char* what) {
  if (v && v->get_data() && v->get_size() == N) return true;
  complaints.push_back(std::string("bad view ") + what);
  return false;
}

Fault ArmedFault::strike() { return calls++ < after ? Fault::none : kind; }

int ArmedResult::strike(bool& throw_now) {
  bool armed = calls++ >= after;
  throw_now = armed && exception;
  return armed ? result : 0;
}

void FaultyDecayProblem::right_hand_side(int N, cca_vec* y, cca_vec* ydot) {
  if (!(view_ok(y, N, "y") && view_ok(ydot, N, "ydot"))) return;
  ++rhs_calls;
  Fault fault = rhs.strike();
  if (fault == Fault::exception) throw ProblemFault();
  double* in = y->get_data();
  double* out = ydot->get_data();
  for (int i = 0; i < N; ++i) out[i] = -rate(i) * in[i];
  if (fault == Fault::nan) out[N / 2] = std::numeric_limits<double>::quiet_NaN();
}

void FaultyDecayProblem::f_dense(int N, double, cca_vec* y, cca_vec* ydot, void*) {
  right_hand_side(N, y, ydot);
}
void FaultyDecayProblem::f_band(int N, double, cca_vec* y, cca_vec* ydot, void*) {
  right_hand_side(N, y, ydot);
}
void FaultyDecayProblem::f_diag(int N, double, cca_vec* y, cca_vec* ydot, void*) {
  right_hand_side(N, y, ydot);
}
void FaultyDecayProblem::f_spgmr(int N, double, cca_vec* y, cca_vec* ydot, void*) {
  right_hand_side(N, y, ydot);
}

void FaultyDecayProblem::Dense_Jac(int N, cca_mat* J, void*, double, cca_vec* y, cca_vec* ewt,
                                   void*) {
  if (!(view_ok(y, N, "Dense_Jac y") && view_ok(ewt, N, "Dense_Jac ewt"))) return;
  if (!J || !J->get_data() || J->get_size() != N) {
    complaints.push_back("bad dense Jacobian view");
    return;
  }
  ++jacobian_calls;
  Fault fault = jacobian.strike();
  if (fault == Fault::exception) throw ProblemFault();
  double** columns = J->get_data();
  for (int i = 0; i < N; ++i)
    columns[i][i] = fault == Fault::nan ? std::numeric_limits<double>::quiet_NaN() : -rate(i);
}

void FaultyDecayProblem::Band_Jac(int N, int mupper, int mlower, SUNMatrix J, void*, double,
                                  cca_vec* y, cca_vec* ewt, void*) {
  if (!(view_ok(y, N, "Band_Jac y") && view_ok(ewt, N, "Band_Jac ewt"))) return;
  if (!J || SUNBandMatrix_Columns(J) != N || SUNBandMatrix_UpperBandwidth(J) != mupper ||
      SUNBandMatrix_LowerBandwidth(J) != mlower) {
    complaints.push_back("bad band Jacobian matrix");
    return;
  }
  ++jacobian_calls;
  Fault fault = jacobian.strike();
  if (fault == Fault::exception) throw ProblemFault();
  for (int i = 0; i < N; ++i)
    SM_ELEMENT_B(J, i, i) =
        fault == Fault::nan ? std::numeric_limits<double>::quiet_NaN() : -rate(i);
}

int FaultyDecayProblem::Precond(int N, double, cca_vec* y, cca_vec* fy, int, int* jcurPtr, double,
                                cca_vec* ewt, double, double, long* nfePtr, void*) {
  if (!(view_ok(y, N, "Precond y") && view_ok(fy, N, "Precond fy") &&
        view_ok(ewt, N, "Precond ewt")))
    return -1;
  if (!jcurPtr || !nfePtr) {
    complaints.push_back("preconditioner setup got a null pointer");
    return -1;
  }
  ++precond_calls;
  bool throw_now = false;
  int result = precond.strike(throw_now);
  if (throw_now) throw ProblemFault();
  *jcurPtr = 1;
  return result;
}

int FaultyDecayProblem::Psolve(int N, double, cca_vec* y, cca_vec* fy, double gamma, cca_vec* ewt,
                               double, long* nfePtr, cca_vec* r, int lr, void*, cca_vec* z) {
  if (!(view_ok(y, N, "Psolve y") && view_ok(fy, N, "Psolve fy") && view_ok(ewt, N, "Psolve ewt") &&
        view_ok(r, N, "Psolve r") && view_ok(z, N, "Psolve z")))
    return -1;
  if (!nfePtr || (lr != 1 && lr != 2)) {
    complaints.push_back("bad preconditioner solve call");
    return -1;
  }
  ++psolve_calls;
  bool throw_now = false;
  int result = psolve.strike(throw_now);
  if (throw_now) throw ProblemFault();
  // P = I - gamma J with J = diag(-rate).
  const double* in = r->get_data();
  double* out = z->get_data();
  for (int i = 0; i < N; ++i) out[i] = in[i] / (1.0 + gamma * rate(i));
  return result;
}

void FaultyDecayProblem::f_sparse(int N, double, cca_vec* y, cca_vec* ydot, void*) {
  right_hand_side(N, y, ydot);
}

long FaultyDecayProblem::Sparse_nnz(int N) { return claimed_nnz != 0 ? claimed_nnz : N; }

void FaultyDecayProblem::Sparse_pattern(int N, long, long* row_starts, long* columns) {
  const long entries = pattern_lie == PatternLie::more_entries_than_nnz ? N + 2 : N;
  for (long k = 0; k < entries; ++k) columns[k] = k < N ? k : N - 1;
  for (int i = 0; i <= N; ++i) row_starts[i] = i;
  row_starts[N] = entries;
}

void FaultyDecayProblem::Sparse_Jac(int N, SUNMatrix J, double, cca_vec* y, cca_vec* fy,
                                    cca_vec* ewt, void*) {
  if (!(view_ok(y, N, "Sparse_Jac y") && view_ok(fy, N, "Sparse_Jac fy") &&
        view_ok(ewt, N, "Sparse_Jac ewt")))
    return;
  ++jacobian_calls;
  Fault fault = jacobian.strike();
  if (fault == Fault::exception) throw ProblemFault();
  sunindextype* rows = SM_INDEXPTRS_S(J);
  double* values = SM_DATA_S(J);
  for (int i = 0; i < N; ++i)
    values[i] = fault == Fault::nan ? std::numeric_limits<double>::quiet_NaN() : -rate(i);
  if (pattern_lie == PatternLie::rows_changed) rows[1] = rows[N];
  if (pattern_lie == PatternLie::end_past_nnz) rows[N] = SM_NNZ_S(J) + 100;
}

}  // namespace reliability
