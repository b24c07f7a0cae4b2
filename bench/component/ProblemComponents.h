// The problem components of the component side: each provides one problem
// port and calls the same model functions as SUNDIALS' callbacks do on the
// direct side. The driver's data pointers (f_data, jac_data, P_data) carry the
// model, as a user's problem would carry its own data.
#pragma once

#include <sundials/sundials_matrix.h>

#include "models/SolverOptions.h"
#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/BandPort.h"
#include "ports/DensePort.h"
#include "ports/DiagPort.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"
#include "ports/linear_solver_names.h"

namespace bench {

// How the component names each linear solver: its option word, and the uses
// port a problem of that kind is connected to.
struct LinearSolverNames {
  const char* word;
  const char* port;
};
template <class Row>
constexpr LinearSolverNames names_of_row() {
  return {Row::word, Row::port_name};
}
inline LinearSolverNames names_of(LinearSolver kind) {
  constexpr LinearSolverNames table[] = {
      names_of_row<linear_solvers::Dense>(), names_of_row<linear_solvers::Band>(),
      names_of_row<linear_solvers::Diag>(), names_of_row<linear_solvers::Spgmr>(),
      names_of_row<linear_solvers::Klu>()};
  return table[static_cast<int>(kind)];
}

template <class Model>
class DenseProblem : public virtual neo::cca::Component, public virtual DensePort {
 public:
  void setServices(neo::cca::Services* s) override {
    s->addProvidesPort(static_cast<DensePort*>(this), "DenseJacobian", "DensePort");
  }
  void f_dense(int, double t, cca_vec* y, cca_vec* ydot, void* f_data) override {
    static_cast<Model*>(f_data)->rhs(t, y->get_data(), ydot->get_data());
  }
  void Dense_Jac(int, cca_mat* J, void*, double t, cca_vec* y, cca_vec*, void* jac_data) override {
    static_cast<Model*>(jac_data)->dense_jacobian(t, y->get_data(), J->get_data());
  }
};

template <class Model>
class BandProblem : public virtual neo::cca::Component, public virtual BandPort {
 public:
  void setServices(neo::cca::Services* s) override {
    s->addProvidesPort(static_cast<BandPort*>(this), "Band", "BandPort");
  }
  void f_band(int, double t, cca_vec* y, cca_vec* ydot, void* f_data) override {
    static_cast<Model*>(f_data)->rhs(t, y->get_data(), ydot->get_data());
  }
  void Band_Jac(int, int, int, SUNMatrix J, void*, double t, cca_vec* y, cca_vec*,
                void* jac_data) override {
    static_cast<Model*>(jac_data)->band_jacobian(t, y->get_data(), J);
  }
};

template <class Model>
class DiagProblem : public virtual neo::cca::Component, public virtual DiagPort {
 public:
  void setServices(neo::cca::Services* s) override {
    s->addProvidesPort(static_cast<DiagPort*>(this), "Diag", "DiagPort");
  }
  void f_diag(int, double t, cca_vec* y, cca_vec* ydot, void* f_data) override {
    static_cast<Model*>(f_data)->rhs(t, y->get_data(), ydot->get_data());
  }
};

template <class Model>
class SpgmrProblem : public virtual neo::cca::Component, public virtual SpgmrPort {
 public:
  void setServices(neo::cca::Services* s) override {
    s->addProvidesPort(static_cast<SpgmrPort*>(this), "Spgmr", "SpgmrPort");
  }
  void f_spgmr(int, double t, cca_vec* y, cca_vec* ydot, void* f_data) override {
    static_cast<Model*>(f_data)->rhs(t, y->get_data(), ydot->get_data());
  }
  int Precond(int, double t, cca_vec* y, cca_vec*, int jok, int* jcurPtr, double gamma, cca_vec*,
              double, double, long*, void* P_data) override {
    return static_cast<Model*>(P_data)->precond_setup(t, y->get_data(), jok, jcurPtr, gamma);
  }
  int Psolve(int, double, cca_vec*, cca_vec*, double, cca_vec*, double, long*, cca_vec* r, int,
             void* P_data, cca_vec* z) override {
    return static_cast<Model*>(P_data)->precond_solve(r->get_data(), z->get_data());
  }
};

template <class Model>
class SparseProblem : public virtual neo::cca::Component, public virtual SparsePort {
 public:
  explicit SparseProblem(const Model& model) : model(model) {}
  void setServices(neo::cca::Services* s) override {
    s->addProvidesPort(static_cast<SparsePort*>(this), "Sparse", "SparsePort");
  }
  void f_sparse(int, double t, cca_vec* y, cca_vec* ydot, void* f_data) override {
    static_cast<Model*>(f_data)->rhs(t, y->get_data(), ydot->get_data());
  }
  // Asked once per setup: the pattern is the case's model's.
  long Sparse_nnz(int) override { return model.nnz(); }
  void Sparse_pattern(int, long, long* row_starts, long* columns) override {
    model.pattern(row_starts, columns);
  }
  void Sparse_Jac(int, SUNMatrix J, double t, cca_vec* y, cca_vec*, cca_vec*,
                  void* jac_data) override {
    static_cast<Model*>(jac_data)->sparse_jacobian(t, y->get_data(), J);
  }

 private:
  const Model& model;
};

template <class Model>
neo::cca::Component* make_problem_component(const Model& model) {
  if constexpr (Model::kLinearSolver == LinearSolver::Dense)
    return new DenseProblem<Model>;
  else if constexpr (Model::kLinearSolver == LinearSolver::Band)
    return new BandProblem<Model>;
  else if constexpr (Model::kLinearSolver == LinearSolver::Diag)
    return new DiagProblem<Model>;
  else if constexpr (Model::kLinearSolver == LinearSolver::Klu)
    return new SparseProblem<Model>(model);
  else
    return new SpgmrProblem<Model>;
  (void)model;
}

}  // namespace bench
