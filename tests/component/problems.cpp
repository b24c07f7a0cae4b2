#include "problems.h"

#include <sunmatrix/sunmatrix_sparse.h>

#include <stdexcept>

#include <sunmatrix/sunmatrix_band.h>

namespace halvane_test {

double coefficient(int i, int j) {
  if (i == j) return -10.0 * (i + 1);
  if (j == i + 1) return 1.0;
  if (j == i - 1) return 2.0;
  return 0.0;
}

void apply(int N, cca_vec* y, cca_vec* ydot) {
  const double* in = y->get_data();
  double* out = ydot->get_data();
  for (int i = 0; i < N; ++i) {
    double sum = 0.0;
    for (int j = i - 1; j <= i + 1; ++j) {
      if (j >= 0 && j < N) sum += coefficient(i, j) * in[j];
    }
    out[i] = sum;
  }
}

int RecordingProblem::count(const std::string& op) const {
  int n = 0;
  for (const PortCall& call : calls) n += call.op == op;
  return n;
}

PortCall& RecordingProblem::record(const char* op, int N, double t, cca_vec* y, void* user_data) {
  PortCall call;
  call.op = op;
  call.t = t;
  call.N = N;
  call.user_data = user_data;
  call.y = y->get_data();
  call.y_size = y->get_size();
  calls.push_back(call);
  return calls.back();
}

void RecordingProblem::record_rhs(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) {
  record("f", N, t, y, user_data).ydot = ydot->get_data();
  if (throw_after_rhs_calls > 0) --throw_after_rhs_calls;
  if (throw_after_rhs_calls == 0) {
    throw_after_rhs_calls = -1;
    throw std::runtime_error("problem fault");
  }
}

namespace {
void provide(neo::cca::Services* services, neo::cca::Port* port, const char* type) {
  services->addProvidesPort(port, "problem", type);
}
}  // namespace

void DenseProblem::setServices(neo::cca::Services* services) {
  provide(services, static_cast<DensePort*>(this), "DensePort");
}

void DenseProblem::f_dense(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) {
  record_rhs(N, t, y, ydot, user_data);
  apply(N, y, ydot);
}

void DenseProblem::Dense_Jac(int N, cca_mat* J, void* f_data, double t, cca_vec* y, cca_vec* ewt,
                             void* jac_data) {
  PortCall& call = record("Dense_Jac", N, t, y, jac_data);
  call.f_data = f_data;
  call.matrix = J->get_data();
  call.matrix_size = J->get_size();
  call.ewt = ewt->get_data();
  double** columns = J->get_data();
  for (int j = 0; j < N; ++j) {
    for (int i = 0; i < N; ++i) {
      if (columns[j][i] != 0.0) jacobian_zero_on_entry = false;
      columns[j][i] = coefficient(i, j);
    }
  }
}

void BandProblem::setServices(neo::cca::Services* services) {
  provide(services, static_cast<BandPort*>(this), "BandPort");
}

void BandProblem::f_band(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) {
  record_rhs(N, t, y, ydot, user_data);
  apply(N, y, ydot);
}

void BandProblem::Band_Jac(int N, int mupper, int mlower, SUNMatrix J, void* f_data, double t,
                           cca_vec* y, cca_vec* ewt, void* jac_data) {
  PortCall& call = record("Band_Jac", N, t, y, jac_data);
  call.f_data = f_data;
  call.matrix = J;
  call.mupper = mupper;
  call.mlower = mlower;
  call.ewt = ewt->get_data();
  for (int j = 0; j < N; ++j) {
    for (int i = j - mupper; i <= j + mlower; ++i) {
      if (i < 0 || i >= N) continue;
      if (SM_ELEMENT_B(J, i, j) != 0.0) jacobian_zero_on_entry = false;
      SM_ELEMENT_B(J, i, j) = coefficient(i, j);
    }
  }
}

void DiagProblem::setServices(neo::cca::Services* services) {
  provide(services, static_cast<DiagPort*>(this), "DiagPort");
}

void DiagProblem::f_diag(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) {
  record_rhs(N, t, y, ydot, user_data);
  apply(N, y, ydot);
}

void SpgmrProblem::setServices(neo::cca::Services* services) {
  provide(services, static_cast<SpgmrPort*>(this), "SpgmrPort");
}

void SpgmrProblem::f_spgmr(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) {
  record_rhs(N, t, y, ydot, user_data);
  apply(N, y, ydot);
}

int SpgmrProblem::Precond(int N, double t, cca_vec* y, cca_vec* fy, int jok, int* jcurPtr,
                          double gamma, cca_vec* ewt, double h, double uround, long* nfePtr,
                          void* P_data) {
  PortCall& call = record("Precond", N, t, y, P_data);
  call.jok = jok;
  call.jcurPtr = jcurPtr;
  call.gamma = gamma;
  call.h = h;
  call.uround = uround;
  call.nfePtr = nfePtr;
  call.fy = fy->get_data();
  call.ewt = ewt->get_data();
  diagonal.assign(N, 0.0);
  for (int i = 0; i < N; ++i) diagonal[i] = 1.0 - gamma * coefficient(i, i);
  *jcurPtr = jok ? 0 : 1;
  return precond_result;
}

int SpgmrProblem::Psolve(int N, double t, cca_vec* y, cca_vec* fy, double gamma, cca_vec* ewt,
                         double delta, long* nfePtr, cca_vec* r, int lr, void* P_data, cca_vec* z) {
  PortCall& call = record("Psolve", N, t, y, P_data);
  call.gamma = gamma;
  call.delta = delta;
  call.nfePtr = nfePtr;
  call.lr = lr;
  call.fy = fy->get_data();
  call.ewt = ewt->get_data();
  call.r = r->get_data();
  call.z = z->get_data();
  const double* in = r->get_data();
  double* out = z->get_data();
  for (int i = 0; i < N; ++i) {
    out[i] = static_cast<int>(diagonal.size()) == N ? in[i] / diagonal[i] : in[i];
  }
  return psolve_result;
}

void SparseProblem::setServices(neo::cca::Services* services) {
  provide(services, static_cast<SparsePort*>(this), "SparsePort");
}

void SparseProblem::f_sparse(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) {
  record_rhs(N, t, y, ydot, user_data);
  apply(N, y, ydot);
}

long SparseProblem::Sparse_nnz(int N) { return 3L * N - 2; }

void SparseProblem::Sparse_pattern(int N, long, long* row_starts, long* columns) {
  long k = 0;
  for (int i = 0; i < N; ++i) {
    row_starts[i] = k;
    for (int j = i - 1; j <= i + 1; ++j) {
      if (j >= 0 && j < N) columns[k++] = j;
    }
  }
  row_starts[N] = k;
}

void SparseProblem::Sparse_Jac(int N, SUNMatrix J, double t, cca_vec* y, cca_vec* fy, cca_vec* ewt,
                               void* jac_data) {
  PortCall& call = record("Sparse_Jac", N, t, y, jac_data);
  call.matrix = J;
  call.fy = fy->get_data();
  call.ewt = ewt->get_data();
  const sunindextype* starts = SM_INDEXPTRS_S(J);
  const sunindextype* columns = SM_INDEXVALS_S(J);
  double* values = SM_DATA_S(J);
  for (int i = 0; i < N; ++i) {
    for (sunindextype k = starts[i]; k < starts[i + 1]; ++k) {
      if (values[k] != 0.0) jacobian_zero_on_entry = false;
      values[k] = coefficient(i, static_cast<int>(columns[k]));
    }
  }
}

}  // namespace halvane_test
