// Stiff chemical kinetics: three species whose reaction rates lie nine orders
// of magnitude apart.
//
//   dy1/dt = -k1 y1 + k2 y2 y3
//   dy2/dt =  k1 y1 - k2 y2 y3 - k3 y2^2
//   dy3/dt =  k3 y2^2
//
// with k1 = 0.04, k2 = 1e4, k3 = 3e7 and y(0) = (1, 0, 0), integrated to
// t = 4e10. The sum y1 + y2 + y3 stays 1. y2 rises to about 3.6e-5 within a
// fraction of a second and then decays slowly; the fast reactions make the
// problem stiff, so it wants BDF with Newton iteration and the Jacobian
//
//        | -k1        k2 y3               k2 y2  |
//   J =  |  k1       -k2 y3 - 2 k3 y2    -k2 y2  |
//        |  0         2 k3 y2             0      |
//
// The absolute tolerances (1e-8, 1e-14, 1e-6) follow the sizes of the species.
//
// For ensembles of many cells, each with rate constants of its own: entry
// "cell" = c (a whole number, 0 or more) sets k1 = 0.04 (1 + u), k2 = 1e4
// (1 + u / 2), k3 = 3e7 (1 + 2 u), with u = frac(c (sqrt(5) - 1) / 2), spread
// evenly over [0, 1) however many cells there are.
//
// Two root functions mark events of the run: g1 = y1 - 1e-4 (the first
// species all but used up) and g2 = y3 - 0.01 (one per cent of the product).
//
// Sensitivities to the rate constants p = (k1, k2, k3): s_j = dy/dk_j obeys
// s_j' = J s_j + df/dk_j, with df/dk1 = (-y1, y1, 0), df/dk2 = (y2 y3,
// -y2 y3, 0), df/dk3 = (0, -y2^2, y2^2). For the functional G = integral of
// y3 from 0 to T, the adjoint yB' = -J^T yB - (0, 0, 1), yB(T) = 0, and the
// gradient's integrand -(df/dk)^T yB give dG/dk at t = 0.
#pragma once

#include <string>

namespace kinetics {

class Model {
 public:
  static constexpr int kSpecies = 3;

  // Entries "k1", "k2", "k3": the rate constants, each positive; "cell": the
  // rate constants of that cell of an ensemble (above).
  // 0 taken, -1 unknown key, -2 out of range or not whole.
  int configure(const std::string& key, double value);
  // The largest cell number: each from 0 to it.
  static constexpr double kLastCell = 1.0e15;
  // The rate constants of ensemble cell `cell` (a whole number, 0 or more).
  void set_cell(double cell);
  int size() const { return kSpecies; }
  void rhs(double t, const double* y, double* ydot) const;
  // columns[j][i] = d f_i / d y_j; every entry is written.
  void jacobian(double t, const double* y, double** columns) const;
  void initial_values(double* y0, double* atol) const;
  static constexpr int kRoots = 2;
  // gout[0] = y1 - 1e-4, gout[1] = y3 - 0.01.
  void roots(const double* y, double* gout) const;

  // The rate constants as parameters: "k1", "k2", "k3" (null past them),
  // their values in one array (f reads them there), and s_j' for j.
  static constexpr int kParameters = 3;
  static const char* parameter_name(int j);
  double* parameters() { return k; }
  void sensitivity_rhs(const double* y, const double* s, int j, double* sdot) const;
  // The adjoint system of G = integral of y3 and its gradient's integrand.
  void adjoint_rhs(const double* y, const double* yB, double* yBdot) const;
  void gradient_integrand(const double* y, const double* yB, double* qBdot) const;

 private:
  double k[kParameters] = {0.04, 1.0e4, 3.0e7};
};

}  // namespace kinetics
