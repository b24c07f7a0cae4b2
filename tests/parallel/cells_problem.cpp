#include "cells_problem.h"

#include "neo/Services.h"

namespace halvane_test {

namespace {
constexpr double kB = 40.0;
constexpr double kC = 900.0;
}  // namespace

void CellsProblem::setServices(neo::cca::Services* services) {
  services->registerForRelease(this);
  services->addProvidesPort(static_cast<DiagPort*>(this), "problem", "DiagPort");
  services->addProvidesPort(static_cast<SpgmrPort*>(this), "krylov", "SpgmrPort");
}

void CellsProblem::releaseServices(neo::cca::Services* services) {
  services->removeProvidesPort("problem");
  services->removeProvidesPort("krylov");
}

void CellsProblem::initial_values(std::vector<double>& y0) const {
  y0.assign(N(), 0.0);
  for (int i = 0; i < cells; ++i) y0[2 * i] = 1.0;
}

void CellsProblem::note(cca_vec* v) {
  const int n = v->get_size();
  if (n < smallest_view) smallest_view = n;
  if (n > largest_view) largest_view = n;
}

void CellsProblem::rhs(int, cca_vec* y, cca_vec* ydot) {
  note(y);
  note(ydot);
  const double* u = y->get_data();
  double* du = ydot->get_data();
  for (int i = 0; i < cells; ++i) {
    const double a = rate(i);
    du[2 * i] = -a * u[2 * i] + kB * u[2 * i + 1];
    du[2 * i + 1] = a * u[2 * i] - (kB + kC) * u[2 * i + 1];
  }
}

void CellsProblem::f_diag(int N, double, cca_vec* y, cca_vec* ydot, void*) { rhs(N, y, ydot); }

void CellsProblem::f_spgmr(int N, double, cca_vec* y, cca_vec* ydot, void*) { rhs(N, y, ydot); }

int CellsProblem::Precond(int, double, cca_vec*, cca_vec*, int, int* jcurPtr, double gamma,
                          cca_vec*, double, double, long*, void*) {
  // The Jacobian is constant: only gamma is new.
  gamma_ = gamma;
  *jcurPtr = 1;
  return 0;
}

int CellsProblem::Psolve(int, double, cca_vec*, cca_vec*, double, cca_vec*, double, long*,
                         cca_vec* r, int, void*, cca_vec* z) {
  if (fail_solve) return -1;
  note(r);
  note(z);
  const double* in = r->get_data();
  double* out = z->get_data();
  for (int i = 0; i < cells; ++i) {
    // (I - gamma J) z = r for the cell's 2 by 2 block.
    const double a = rate(i);
    const double m11 = 1.0 + gamma_ * a, m12 = -gamma_ * kB;
    const double m21 = -gamma_ * a, m22 = 1.0 + gamma_ * (kB + kC);
    const double det = m11 * m22 - m12 * m21;
    out[2 * i] = (m22 * in[2 * i] - m12 * in[2 * i + 1]) / det;
    out[2 * i + 1] = (m11 * in[2 * i + 1] - m21 * in[2 * i]) / det;
  }
  return 0;
}

}  // namespace halvane_test
