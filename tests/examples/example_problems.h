// Each example's problem set up for the direct SUNDIALS run, with the method,
// tolerances and linear solver of its run file. The model must outlive the
// problem, whose functions refer to it.
#pragma once

#include "advdiff_model.h"
#include "decay_model.h"
#include "diurnal_model.h"
#include "hydrogen_model.h"
#include "kinetics_model.h"
#include "reference_solver.h"

namespace reference {

template <typename Model>
void initial_state(const Model& model, Problem& problem) {
  problem.n = model.size();
  problem.y0.resize(problem.n);
  problem.atol.resize(problem.n);
  model.initial_values(problem.y0.data(), problem.atol.data());
}

inline Problem kinetics_problem(const kinetics::Model& model, bool own_jacobian) {
  Problem problem;
  initial_state(model, problem);
  problem.rtol = 1.0e-4;
  problem.solver = LinearSolver::Dense;
  problem.rhs = [&model](double t, const double* y, double* ydot) { model.rhs(t, y, ydot); };
  if (own_jacobian) {
    problem.dense_jacobian = [&model](double t, const double* y, double** columns) {
      model.jacobian(t, y, columns);
    };
  }
  return problem;
}

inline Problem advdiff_problem(const advdiff::Model& model) {
  Problem problem;
  initial_state(model, problem);
  problem.atol.resize(1);  // one scalar tolerance, 1e-5
  problem.rtol = 0.0;
  problem.solver = LinearSolver::Band;
  problem.mupper = problem.mlower = model.half_bandwidth();
  problem.rhs = [&model](double t, const double* u, double* udot) { model.rhs(t, u, udot); };
  problem.band_jacobian = [&model](double t, const double* u, SUNMatrix J) {
    model.jacobian(t, u, J);
  };
  return problem;
}

inline Problem diurnal_problem(diurnal::Model& model) {
  Problem problem;
  initial_state(model, problem);
  problem.atol.resize(1);  // one scalar tolerance, 1e-3
  problem.rtol = 1.0e-5;
  problem.solver = LinearSolver::Spgmr;
  problem.rhs = [&model](double t, const double* c, double* cdot) { model.rhs(t, c, cdot); };
  problem.precond_setup = [&model](double t, const double* c, int jok, int* jcur, double gamma) {
    return model.precond_setup(t, c, jok, jcur, gamma);
  };
  problem.precond_solve = [&model](const double* r, double* z) {
    return model.precond_solve(r, z);
  };
  return problem;
}

inline Problem decay_problem(const decay::Model& model) {
  Problem problem;
  initial_state(model, problem);
  problem.rtol = 1.0e-6;
  problem.solver = LinearSolver::Diag;
  problem.rhs = [&model](double t, const double* y, double* ydot) { model.rhs(t, y, ydot); };
  return problem;
}

inline Problem hydrogen_problem(const hydrogen::Model& model) {
  Problem problem;
  initial_state(model, problem);
  problem.rtol = 1.0e-6;
  problem.solver = LinearSolver::Dense;
  problem.rhs = [&model](double t, const double* y, double* ydot) { model.rhs(t, y, ydot); };
  problem.dense_jacobian = [&model](double t, const double* y, double** columns) {
    model.jacobian(t, y, columns);
  };
  return problem;
}

}  // namespace reference
