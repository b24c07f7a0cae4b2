#include "CallableProblem.h"

#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <algorithm>

#include "neo/Services.h"
#include "ports/linear_solver_names.h"

namespace py = pybind11;

namespace halvane_python {

namespace {

// callable(arguments...) as Python calls a function, without a tuple of the
// arguments: the right-hand side and the root functions are called at every
// stage of every step.
template <size_t Count>
py::object call(const py::object& callable, PyObject* const (&arguments)[Count]) {
  auto result = py::reinterpret_steal<py::object>(
      PyObject_Vectorcall(callable.ptr(), arguments, Count, nullptr));
  if (!result) throw py::error_already_set();
  return result;
}

}  // namespace

void CallableProblem::bind(Callables given) {
  callables = std::move(given);
  states.clear();
  derivatives.clear();
}

void CallableProblem::release() {
  states.clear();
  derivatives.clear();
  callables = Callables();
}

void CallableProblem::setServices(neo::cca::Services* services) {
  if (services == nullptr) return;
  services->registerForRelease(this);
  // Every linear solver's problem port, each once (the Krylov solvers share one).
  linear_solvers::Rows::for_each_port([&](auto row) {
    services->addProvidesPort(this, decltype(row)::port_name, decltype(row)::port_type);
  });
  services->addProvidesPort(this, "ProblemSetup", "ProblemSetupPort");
  services->addProvidesPort(this, "RootFunctions", "RootPort");
}

void CallableProblem::releaseServices(neo::cca::Services* services) {
  if (services == nullptr) return;
  linear_solvers::Rows::for_each_port(
      [&](auto row) { services->removeProvidesPort(decltype(row)::port_name); });
  services->removeProvidesPort("ProblemSetup");
  services->removeProvidesPort("RootFunctions");
}

void CallableProblem::rhs(int N, double t, cca_vec* y, cca_vec* ydot) {
  py::array_t<double>& out = derivatives.view(ydot->get_data(), N);
  const py::float_ time(t);
  const py::object result =
      call(callables.f, {time.ptr(), states.view(y->get_data(), N).ptr(), out.ptr()});
  // f may also return the derivative, as for SciPy.
  if (!result.is_none()) out.attr("__setitem__")(py::ellipsis(), result);
}

void CallableProblem::jacobian(double t, py::array_t<double>& y, py::array_t<double> J) {
  const py::float_ time(t);
  py::object result = call(callables.jac, {time.ptr(), y.ptr(), J.ptr()});
  if (result.is_none()) return;
  // A SciPy sparse matrix of the pattern gives its values.
  if (!py::isinstance<py::array>(result) && py::hasattr(result, "data")) {
    result = result.attr("data");
  }
  J.attr("__setitem__")(py::ellipsis(), result);
}

void CallableProblem::Dense_Jac(int N, cca_mat* J, void*, double t, cca_vec* y, cca_vec*, void*) {
  double** columns = J->get_data();
  // The columns lie one after another: one column-major N x N array.
  const py::ssize_t column_stride = N > 1 ? columns[1] - columns[0] : N;
  jacobian(t, states.view(y->get_data(), N), borrowed_array(columns[0], {N, N}, {1, column_stride}));
}

void CallableProblem::Band_Jac(int N, int mupper, int mlower, SUNMatrix J, void*, double t,
                               cca_vec* y, cca_vec*, void*) {
  // Rows mupper + i - j of the view hold df_i/dy_j, as in LAPACK's band
  // storage and SciPy's: the solver's storage keeps room above the band for
  // its factorisation, skipped here.
  const long ldim = SM_LDIM_B(J);
  double* band = SM_DATA_B(J) + (SM_SUBAND_B(J) - mupper);
  jacobian(t, states.view(y->get_data(), N),
           borrowed_array(band, {mupper + mlower + 1, N}, {1, static_cast<py::ssize_t>(ldim)}));
}

long CallableProblem::Sparse_nnz(int) { return static_cast<long>(callables.columns.size()); }

void CallableProblem::Sparse_pattern(int, long, long* row_starts, long* columns) {
  std::copy(callables.row_starts.begin(), callables.row_starts.end(), row_starts);
  std::copy(callables.columns.begin(), callables.columns.end(), columns);
}

void CallableProblem::Sparse_Jac(int N, SUNMatrix J, double t, cca_vec* y, cca_vec*, cca_vec*,
                                 void*) {
  const py::ssize_t nnz = static_cast<py::ssize_t>(callables.columns.size());
  jacobian(t, states.view(y->get_data(), N), borrowed_array(SM_DATA_S(J), {nnz}, {1}));
}

int CallableProblem::Precond(int, double, cca_vec*, cca_vec*, int, int* jcurPtr, double, cca_vec*,
                             double, double, long*, void*) {
  *jcurPtr = 0;
  return 0;
}

int CallableProblem::Psolve(int, double, cca_vec*, cca_vec*, double, cca_vec*, double, long*,
                            cca_vec* r, int, void*, cca_vec* z) {
  return z->copy_data(r) == 0 ? 0 : -1;
}

int CallableProblem::half_bandwidths(int& mupper, int& mlower) {
  if (!callables.banded) return -1;
  mupper = callables.mupper;
  mlower = callables.mlower;
  return 0;
}

void CallableProblem::initial_values(double* y0, double* atol) {
  std::copy(callables.y0.begin(), callables.y0.end(), y0);
  std::copy(callables.atol.begin(), callables.atol.end(), atol);
}

int CallableProblem::g(int N, double t, cca_vec* y, cca_vec* gout, void*) {
  const py::float_ time(t);
  PyObject* const arguments[] = {time.ptr(), states.view(y->get_data(), N).ptr()};
  double* out = gout->get_data();
  for (size_t i = 0; i < callables.events.size(); ++i) {
    // Python's own conversion, with its own TypeError for what is no number.
    out[i] = PyFloat_AsDouble(call(callables.events[i], arguments).ptr());
    if (out[i] == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  }
  return 0;
}

}  // namespace halvane_python
