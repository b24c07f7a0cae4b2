// The hydrogen-air ignition of the benchmarks (examples/hydrogen/) behind a
// C interface, so that SciPy's solvers, through ctypes, integrate the same
// compiled right-hand side and Jacobian as the other solvers.
#include "hydrogen_model.h"

namespace {
const hydrogen::Model model;
}

extern "C" {

int hydrogen_size() { return hydrogen::kStateSize; }

void hydrogen_initial_values(double* y0, double* atol) { model.initial_values(y0, atol); }

void hydrogen_rhs(const double* y, double* ydot) { model.rhs(0.0, y, ydot); }

// J in row-major order, J[i * N + j] = d f_i / d y_j, as NumPy's C arrays hold it.
void hydrogen_jacobian(const double* y, double* J) {
  constexpr int n = hydrogen::kStateSize;
  double block[n * n];
  double* columns[n];
  for (int j = 0; j < n; ++j) columns[j] = block + j * n;
  model.jacobian(0.0, y, columns);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) J[i * n + j] = columns[j][i];
}
}
