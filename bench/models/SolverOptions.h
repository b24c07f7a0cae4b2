// What both sides of a benchmark are told to do: the same method, tolerances,
// linear solver and output times, whichever way CVODE is reached.
#pragma once

#include <vector>

namespace bench {

enum class LinearSolver { Dense = 0, Band = 1, Diag = 2, Spgmr = 3, Klu = 4 };

struct SolverOptions {
  int N = 0;
  LinearSolver linear_solver = LinearSolver::Dense;
  bool own_jacobian = true;  // dense and band only: false lets CVODE difference f
  int mupper = 0, mlower = 0;
  double t0 = 0.0;
  double rtol = 0.0;
  bool vector_atol = false;
  double atol = 0.0;                // when !vector_atol
  std::vector<double> atol_vector;  // when vector_atol
  int pretype = 0;                  // 0 none, 1 left, 2 right, 3 both
  int gs_type = 0;                  // 0 modified, 1 classical
  int maxl = 0;                     // 0: the solver's own default (5)
  double delta = 0.0;               // 0: the solver's own default (0.05)
  bool lapack = false;              // component, dense and band: LAPACK's kernels
  std::vector<double> output_times;
};

}  // namespace bench
