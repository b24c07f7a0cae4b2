// SUNDIALS' CVODE called directly, without the component: the yardstick the
// examples are measured against. One integration, BDF with Newton iteration,
// to a list of output times.
#pragma once

#include <functional>
#include <vector>

#include <sundials/sundials_matrix.h>

namespace reference {

enum class LinearSolver { Dense, Band, Diag, Spgmr };

struct Problem {
  int n = 0;
  std::vector<double> y0;
  std::vector<double> atol;  // one entry: a scalar tolerance
  double rtol = 0.0;
  double t0 = 0.0;  // initial time
  LinearSolver solver = LinearSolver::Dense;
  std::function<void(double t, const double* y, double* ydot)> rhs;
  // Dense: columns[j][i] = df_i/dy_j. Null: CVODE's difference quotients.
  std::function<void(double t, const double* y, double** columns)> dense_jacobian;
  // Band: half-bandwidths and the band of J. Null: CVODE's difference quotients.
  int mupper = 0, mlower = 0;
  std::function<void(double t, const double* y, SUNMatrix J)> band_jacobian;
  // Spgmr, preconditioned on the left, modified Gram-Schmidt.
  std::function<int(double t, const double* y, int jok, int* jcur, double gamma)> precond_setup;
  std::function<int(const double* r, double* z)> precond_solve;
};

struct Counters {
  long steps = 0, rhs_evaluations = 0, jacobian_evaluations = 0;
};

struct Trajectory {
  std::vector<double> t;               // time reached per output
  std::vector<std::vector<double>> y;  // solution per output
  int result = 0;                      // CVode's result at the first failure, else 0
  Counters counters;
};

Trajectory integrate(const Problem& problem, const std::vector<double>& output_times);

}  // namespace reference
