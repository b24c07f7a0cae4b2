// Two-species diurnal kinetics with transport in two dimensions: ozone
// photochemistry in a layer of the atmosphere, with light that switches on and
// off over the day.
//
//   dc_i/dt = Kh d2c_i/dx2 + V dc_i/dx + d/dy (Kv(y) dc_i/dy) + R_i(c1, c2, t),  i = 1, 2
//
//   R1 = -q1 c1 c3 - q2 c1 c2 + 2 q3(t) c3 + q4(t) c2
//   R2 =  q1 c1 c3 - q2 c1 c2 - q4(t) c2
//
// on 0 <= x <= 20, 30 <= y <= 50 (km), zero-flux boundaries, for one day,
// 0 <= t <= 86400 s. Constants: q1 = 1.63e-16, q2 = 4.66e-16, c3 = 3.7e16,
// Kh = 4e-6, V = 1e-3, Kv(y) = 1e-8 exp(y / 5); the photolysis rates are
// q_i(t) = exp(-a_i / sin(w t)) while sin(w t) > 0 and 0 at night, with
// a3 = 22.62, a4 = 7.601, w = pi / 43200. Initially
// c1 = 1e6 a(x) b(y), c2 = 1e12 a(x) b(y), with
// a(x) = 1 - (0.1 (x - 10))^2 + 0.5 (0.1 (x - 10))^4 and b(y) alike about y = 40.
//
// Method of lines on an mx by my grid including the boundaries,
// dx = 20 / (mx - 1), dy = 20 / (my - 1); species i at point (jx, jy) is
// unknown i + 2 (jx + mx jy). Central differences; the zero-flux boundaries
// reflect the neighbour inside. Kv is taken at the half points y -+ dy / 2.
//
// The Krylov solver (SPGMR) is preconditioned on the left with the
// block-diagonal part of I - gamma J: one 2 by 2 block per grid point, the
// reaction Jacobian plus the diagonal of the diffusion terms,
//
//   J_jj = | -q1 c3 - q2 c2 + d    -q2 c1 + q4        |     d = -(Kv_up + Kv_down) / dy^2
//          |  q1 c3 - q2 c2        -q2 c1 - q4 + d    |         - 2 Kh / dx^2
//
// Precond builds the blocks (from saved ones when the solver allows) and
// Psolve solves with them, point by point.
//
// Grid: entries "mx" and "my" (10 by 10 unless configured).
#pragma once

#include <string>
#include <vector>

namespace diurnal {

class Model {
 public:
  static constexpr int kSpecies = 2;

  // Entries "mx" and "my": whole numbers of grid points, at least 2.
  // 0 taken, -1 unknown key, -2 out of range or not whole.
  int configure(const std::string& key, double value);
  int size() const { return kSpecies * mx * my; }
  int half_bandwidth() const { return kSpecies * mx; }
  // The grid's points along x and y.
  int points_x() const { return mx; }
  int points_y() const { return my; }
  void rhs(double t, const double* c, double* cdot) const;
  // Preconditioner setup: the Jacobian blocks at (t, c) afresh (jok 0, *jcur
  // set to 1) or the saved ones (jok nonzero, *jcur set to 0); then the
  // blocks of P = I - gamma J. Returns 0.
  int precond_setup(double t, const double* c, int jok, int* jcur, double gamma);
  // Solves P z = r with the blocks of the last precond_setup. Returns 0, or
  // 1 (recoverable) when no setup came first or a block is singular.
  int precond_solve(const double* r, double* z) const;
  void initial_values(double* c0, double* atol) const;

 private:
  struct Rates {
    double q3, q4;
  };
  Rates rates(double t) const;
  double dx() const;
  double dy() const;
  // The block of point (jx, jy): 4 entries, row by row.
  void jacobian_block(const double* c, const Rates& q, int jy, double* block) const;

  int mx = 10, my = 10;
  std::vector<double> saved_jacobian;  // 4 per point
  std::vector<double> blocks;          // 4 per point: P = I - gamma J
};

}  // namespace diurnal
