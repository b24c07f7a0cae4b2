// The bridge is on the integrator's hot path: views live on the stack and
// alias the integrator's storage, so nothing is allocated and nothing copied.
#include "bridge/callbacks.h"

#include <type_traits>

#include "bridge/my_cca_mat.h"
#include "bridge/my_cca_vec.h"
#include "bridge/start_time.h"
#include "neo/BadCastMessage.h"
#include "ports/BandPort.h"
#include "ports/CallbackData.h"
#include "ports/DensePort.h"
#include "ports/DiagPort.h"
#include "ports/JacTimesPort.h"
#include "ports/RootPort.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"
#include "ports/linear_solver_names.h"

namespace {

// The integrator's signatures, checked where they are implemented.
static_assert(std::is_same<decltype(&my_f), cvode_classic::RhsFn>::value, "my_f");
static_assert(std::is_same<decltype(&my_Dense_Jac), cvode_classic::CVDenseJacFn>::value,
              "my_Dense_Jac");
static_assert(std::is_same<decltype(&my_Band_Jac), cvode_classic::CVBandJacFn>::value,
              "my_Band_Jac");
static_assert(std::is_same<decltype(&my_Precond), cvode_classic::CVSpgmrPrecondFn>::value,
              "my_Precond");
static_assert(std::is_same<decltype(&my_Psolve), cvode_classic::CVSpgmrPSolveFn>::value,
              "my_Psolve");
static_assert(std::is_same<decltype(&my_g), cvode_classic::CVRootFn>::value, "my_g");
static_assert(std::is_same<decltype(&my_Sparse_Jac), cvode_classic::CVSparseJacFn>::value,
              "my_Sparse_Jac");
static_assert(std::is_same<decltype(&my_Jtimes), cvode_classic::CVSpilsJacTimesVecFn>::value,
              "my_Jtimes");

// Shows the vector's own storage through the view.
inline cca_vec* show(my_cca_vec& view, N_Vector v) {
  cca_vec* as_vec = dynamic_cast<cca_vec*>(&view);
  jcpp::BadCastMessage::checkDynamicCast(as_vec, __FILE__, __LINE__);
  const int n = static_cast<int>(cvode_classic::N_VLength(v));
  // On the view itself: the same calls, without a virtual dispatch.
  view.set_size(n);
  view.put_data(cvode_classic::N_VData(v), n);
  return as_vec;
}

// Shows the dense matrix's column pointers through the view.
inline cca_mat* show(my_cca_mat& view, cvode_classic::DenseMat J) {
  cca_mat* as_mat = dynamic_cast<cca_mat*>(&view);
  jcpp::BadCastMessage::checkDynamicCast(as_mat, __FILE__, __LINE__);
  const int n = static_cast<int>(J->size);
  as_mat->set_size(n);
  as_mat->put_data(J->data, n);
  return as_mat;
}

inline CallbackData* record(void* data) { return static_cast<CallbackData*>(data); }

}  // namespace

void my_f(int N, double t, N_Vector y, N_Vector ydot, void* f_data) {
  CallbackData* data = record(f_data);
  my_cca_vec y_view, ydot_view;
  cca_vec* y_vec = show(y_view, y);
  cca_vec* ydot_vec = show(ydot_view, ydot);
  const double port_t = t + start_time;
  // The record's port was stored narrowed to the interface of its code's solver.
  // A code no row has means no port was acquired; ydot keeps what it held.
  linear_solvers::Rows::with_code(data->linear_solver, [&](auto row) {
    using Row = decltype(row);
    typename Row::Port* port = static_cast<typename Row::Port*>(data->port);
    (port->*Row::rhs)(N, port_t, y_vec, ydot_vec, data->user_data);
  });
}

void my_Dense_Jac(int N, cvode_classic::DenseMat J, cvode_classic::RhsFn, void* f_data, double t,
                  N_Vector y, N_Vector, N_Vector ewt, double, double, void* jac_data, long*,
                  N_Vector, N_Vector, N_Vector) {
  CallbackData* data = record(jac_data);
  my_cca_mat J_view;
  my_cca_vec y_view, ewt_view;
  cca_mat* J_mat = show(J_view, J);
  cca_vec* y_vec = show(y_view, y);
  cca_vec* ewt_vec = show(ewt_view, ewt);
  static_cast<DensePort*>(data->port)
      ->Dense_Jac(N, J_mat, f_data, t + start_time, y_vec, ewt_vec, data->user_data);
}

void my_Band_Jac(int N, int mupper, int mlower, cvode_classic::BandMat J, cvode_classic::RhsFn,
                 void* f_data, double t, N_Vector y, N_Vector, N_Vector ewt, double, double,
                 void* jac_data, long*, N_Vector, N_Vector, N_Vector) {
  CallbackData* data = record(jac_data);
  my_cca_vec y_view, ewt_view;
  cca_vec* y_vec = show(y_view, y);
  cca_vec* ewt_vec = show(ewt_view, ewt);
  static_cast<BandPort*>(data->port)
      ->Band_Jac(N, mupper, mlower, J, f_data, t + start_time, y_vec, ewt_vec, data->user_data);
}

int my_Precond(int N, double t, N_Vector y, N_Vector fy, int jok, int* jcurPtr, double gamma,
               N_Vector ewt, double h, double uround, long* nfePtr, void* P_data, N_Vector,
               N_Vector, N_Vector) {
  CallbackData* data = record(P_data);
  my_cca_vec y_view, fy_view, ewt_view;
  cca_vec* y_vec = show(y_view, y);
  cca_vec* fy_vec = show(fy_view, fy);
  cca_vec* ewt_vec = show(ewt_view, ewt);
  return static_cast<SpgmrPort*>(data->port)
      ->Precond(N, t + start_time, y_vec, fy_vec, jok, jcurPtr, gamma, ewt_vec, h, uround, nfePtr,
                data->user_data);
}

int my_Psolve(int N, double t, N_Vector y, N_Vector fy, N_Vector, double gamma, N_Vector ewt,
              double delta, long* nfePtr, N_Vector r, int lr, void* P_data, N_Vector z) {
  CallbackData* data = record(P_data);
  my_cca_vec y_view, fy_view, ewt_view, r_view, z_view;
  cca_vec* y_vec = show(y_view, y);
  cca_vec* fy_vec = show(fy_view, fy);
  cca_vec* ewt_vec = show(ewt_view, ewt);
  cca_vec* r_vec = show(r_view, r);
  cca_vec* z_vec = show(z_view, z);
  return static_cast<SpgmrPort*>(data->port)
      ->Psolve(N, t + start_time, y_vec, fy_vec, gamma, ewt_vec, delta, nfePtr, r_vec, lr,
               data->user_data, z_vec);
}

int my_g(int N, int nrtfn, double t, N_Vector y, double* gout, void* g_data) {
  CallbackData* data = record(g_data);
  my_cca_vec y_view, g_view;
  cca_vec* y_vec = show(y_view, y);
  cca_vec* g_vec = dynamic_cast<cca_vec*>(&g_view);
  jcpp::BadCastMessage::checkDynamicCast(g_vec, __FILE__, __LINE__);
  g_view.set_size(nrtfn);
  g_view.put_data(gout, nrtfn);
  return static_cast<RootPort*>(data->port)->g(N, t + start_time, y_vec, g_vec, data->user_data);
}

int my_Jtimes(int N, N_Vector v, N_Vector Jv, double t, N_Vector y, N_Vector fy, void* jac_data,
              N_Vector tmp) {
  CallbackData* data = record(jac_data);
  my_cca_vec v_view, jv_view, y_view, fy_view, tmp_view;
  cca_vec* v_vec = show(v_view, v);
  cca_vec* jv_vec = show(jv_view, Jv);
  cca_vec* y_vec = show(y_view, y);
  cca_vec* fy_vec = show(fy_view, fy);
  cca_vec* tmp_vec = show(tmp_view, tmp);
  return static_cast<JacTimesPort*>(data->port)
      ->Jtimes(N, v_vec, jv_vec, t + start_time, y_vec, fy_vec, data->user_data, tmp_vec);
}

void my_Sparse_Jac(int N, cvode_classic::SparseMat J, double t, N_Vector y, N_Vector fy,
                   N_Vector ewt, double, void* jac_data) {
  CallbackData* data = record(jac_data);
  my_cca_vec y_view, fy_view, ewt_view;
  cca_vec* y_vec = show(y_view, y);
  cca_vec* fy_vec = show(fy_view, fy);
  cca_vec* ewt_vec = show(ewt_view, ewt);
  static_cast<SparsePort*>(data->port)
      ->Sparse_Jac(N, J, t + start_time, y_vec, fy_vec, ewt_vec, data->user_data);
}
