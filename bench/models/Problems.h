// The example problems (examples/*/…_model.h), each with the solver options
// both sides use. Both the direct side's SUNDIALS callbacks and the component
// side's problem ports call these same member functions, which call the
// examples' model code.
#pragma once

#include <string>
#include <vector>

#include <sundials/sundials_matrix.h>

#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "advdiff_model.h"
#include "chain_model.h"
#include "decay_model.h"
#include "diurnal_model.h"
#include "hydrogen_model.h"
#include "kinetics_model.h"
#include "models/SolverOptions.h"

namespace bench {

// Common part: the initial state and the options.
class Problem {
 public:
  const SolverOptions& options() const { return opts; }
  // The component side with LAPACK's kernels (dense and band only).
  void use_lapack() { opts.lapack = true; }
  // Every tolerance times `factor`, for work-precision runs.
  void scale_tolerances(double factor) {
    opts.rtol *= factor;
    opts.atol *= factor;
    for (double& a : opts.atol_vector) a *= factor;
  }
  int size() const { return opts.N; }
  void initial(double* y) const { std::copy(y0.begin(), y0.end(), y); }

 protected:
  // Takes N, y0 and the absolute tolerances from the model; the scalar
  // tolerance, when asked for, is the model's first one.
  template <class Model>
  void take_initial_values(const Model& m, bool vector_atol) {
    opts.N = m.size();
    y0.resize(opts.N);
    std::vector<double> atol(opts.N);
    m.initial_values(y0.data(), atol.data());
    opts.vector_atol = vector_atol;
    if (vector_atol)
      opts.atol_vector = atol;
    else
      opts.atol = atol[0];
  }
  SolverOptions opts;
  std::vector<double> y0;
};

// Stiff kinetics, dense, rtol 1e-4, one tolerance per species.
class Kinetics : public Problem {
 public:
  static constexpr LinearSolver kLinearSolver = LinearSolver::Dense;
  // `outputs` output times 0.4, 4, 40, ...
  Kinetics(bool own_jacobian, int outputs) {
    take_initial_values(model, true);
    opts.linear_solver = kLinearSolver;
    opts.own_jacobian = own_jacobian;
    opts.rtol = 1.0e-4;
    double t = 0.4;
    for (int k = 0; k < outputs; ++k, t *= 10.0) opts.output_times.push_back(t);
  }
  void rhs(double t, const double* y, double* ydot) const { model.rhs(t, y, ydot); }
  void dense_jacobian(double t, const double* y, double** cols) const {
    model.jacobian(t, y, cols);
  }

 private:
  kinetics::Model model;
};

// Advection-diffusion, band with its own band Jacobian, rtol 0, atol 1e-5.
class AdvectionDiffusion : public Problem {
 public:
  static constexpr LinearSolver kLinearSolver = LinearSolver::Band;
  AdvectionDiffusion(int mx, int my, double t_end, int outputs) {
    model.configure("mx", mx);
    model.configure("my", my);
    take_initial_values(model, false);
    opts.linear_solver = kLinearSolver;
    opts.own_jacobian = true;
    opts.mupper = opts.mlower = model.half_bandwidth();
    opts.rtol = 0.0;
    for (int k = 1; k <= outputs; ++k) opts.output_times.push_back(t_end * k / outputs);
  }
  void rhs(double t, const double* y, double* ydot) const { model.rhs(t, y, ydot); }
  void band_jacobian(double t, const double* y, SUNMatrix J) const { model.jacobian(t, y, J); }

 private:
  advdiff::Model model;
};

// Diurnal kinetics, SPGMR with the block-diagonal preconditioner on the left,
// modified Gram-Schmidt, rtol 1e-5, atol 1e-3; outputs every two hours.
class Diurnal : public Problem {
 public:
  static constexpr LinearSolver kLinearSolver = LinearSolver::Spgmr;
  Diurnal(int mx, int my, int outputs) {
    model.configure("mx", mx);
    model.configure("my", my);
    take_initial_values(model, false);
    opts.linear_solver = kLinearSolver;
    opts.rtol = 1.0e-5;
    opts.pretype = 1;
    opts.gs_type = 0;
    for (int k = 1; k <= outputs; ++k) opts.output_times.push_back(7200.0 * k);
  }
  void rhs(double t, const double* y, double* ydot) const { model.rhs(t, y, ydot); }
  int precond_setup(double t, const double* y, int jok, int* jcur, double gamma) {
    return model.precond_setup(t, y, jok, jcur, gamma);
  }
  int precond_solve(const double* r, double* z) const { return model.precond_solve(r, z); }

 private:
  diurnal::Model model;
};

// Decay chain, diagonal solver, rtol 1e-6, one tolerance per nuclide.
class DecayChain : public Problem {
 public:
  static constexpr LinearSolver kLinearSolver = LinearSolver::Diag;
  DecayChain(int n, std::vector<double> output_times) {
    model.configure("n", n);
    take_initial_values(model, true);
    opts.linear_solver = kLinearSolver;
    opts.rtol = 1.0e-6;
    opts.output_times = std::move(output_times);
  }
  void rhs(double t, const double* y, double* ydot) const { model.rhs(t, y, ydot); }

 private:
  decay::Model model;
};

// The reaction network of n species, rtol 1e-6, atol 1e-10, outputs 0.01,
// 0.1, ... 100, with the problem's Jacobian through the solver of K: KLU with
// its sparse pattern, or DENSE or BAND (whose band is nearly the matrix) with
// the same entries.
template <LinearSolver K>
class ReactionChain : public Problem {
 public:
  static constexpr LinearSolver kLinearSolver = K;
  explicit ReactionChain(int n) {
    model.configure("n", n);
    take_initial_values(model, false);
    opts.linear_solver = kLinearSolver;
    opts.own_jacobian = true;
    opts.mupper = opts.mlower = model.half_bandwidth();
    opts.rtol = 1.0e-6;
    for (double t = 0.01; t < 101.0; t *= 10.0) opts.output_times.push_back(t);
  }
  void rhs(double, const double* y, double* ydot) const { model.rhs(y, ydot); }
  void dense_jacobian(double, const double* y, double** cols) const {
    model.each_entry(y, [&](int i, int j, double v) { cols[j][i] += v; });
  }
  void band_jacobian(double, const double* y, SUNMatrix J) const {
    model.each_entry(y, [&](int i, int j, double v) { SM_ELEMENT_B(J, i, j) += v; });
  }
  long nnz() const { return model.nnz(); }
  void pattern(long* row_starts, long* columns) const { model.pattern(row_starts, columns); }
  // Values only: the pattern is in place (the component puts it back; the
  // direct side writes it itself).
  void sparse_jacobian(double, const double* y, SUNMatrix J) const {
    model.sparse_values(y, SM_DATA_S(J));
  }

 private:
  chain::Model model;
};

// Hydrogen-air ignition (examples/hydrogen/): ten equations, dense with the
// problem's Jacobian, rtol 1e-6, the model's tolerances per equation (1e-12
// per mass fraction, 1e-6 K), outputs every 10 microseconds to 0.25 ms, just
// past the ignition (about 0.22 ms), where the state is most sensitive to it.
class Hydrogen : public Problem {
 public:
  static constexpr LinearSolver kLinearSolver = LinearSolver::Dense;
  Hydrogen() {
    take_initial_values(model, true);
    opts.linear_solver = kLinearSolver;
    opts.own_jacobian = true;
    opts.rtol = 1.0e-6;
    for (int k = 1; k <= 25; ++k) opts.output_times.push_back(1.0e-5 * k);
  }
  void rhs(double t, const double* y, double* ydot) const { model.rhs(t, y, ydot); }
  void dense_jacobian(double t, const double* y, double** cols) const {
    model.jacobian(t, y, cols);
  }

 private:
  hydrogen::Model model;
};

}  // namespace bench
