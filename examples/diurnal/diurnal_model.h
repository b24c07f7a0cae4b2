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
//
// Spread over ranks, the grid is cut into px by py blocks, one per rank, the
// first blocks of a row or column one point wider where the points do not
// divide evenly; a rank's unknowns are those of its block, point by point in
// the same order. Its right-hand side needs the block's halo: the points next
// to it that belong to the neighbouring blocks.
#pragma once

#include <climits>
#include <string>
#include <vector>

namespace diurnal {

class Model {
 public:
  static constexpr int kSpecies = 2;

  // Entries "mx" and "my": whole numbers of grid points, each from
  // kMinPoints to kMaxPoints, and mx my at most kMaxPoints.
  // 0 taken, -1 unknown key, -2 out of range or not whole.
  int configure(const std::string& key, double value);
  static constexpr int kMinPoints = 2;
  // The solver takes N as an int; keep 2 mx my within it.
  static constexpr int kMaxPoints = INT_MAX / 4;
  // This rank's block: block (ix, iy) of px by py. Until set, the whole grid.
  void set_partition(int px, int py, int ix, int iy);
  // The block: its first point and its extent in x and in y.
  struct Block {
    int x0, nx, y0, ny;
  };
  Block block() const;
  // Whether every block holds at least one point.
  bool partition_fits() const { return px_ <= mx && py_ <= my; }
  int block_size() const;
  // Index in the whole problem of unknown k of the block.
  long global_index(long k) const;
  // f on the block from `halo`, the block's values with a ring of one point
  // around it: point (i, j) of the block, i = -1..nx, j = -1..ny, at
  // 2 ((i + 1) + (nx + 2) (j + 1)). Where the ring lies outside the grid,
  // rhs_block takes the mirror of the point inside itself.
  void rhs_block(double t, double* halo, double* cdot) const;
  int size() const { return kSpecies * mx * my; }
  int half_bandwidth() const { return kSpecies * mx; }
  // The grid's points along x and y.
  int points_x() const { return mx; }
  int points_y() const { return my; }
  // Point (jx, jy) lies at x = x_origin() + jx dx(), y = y_origin() + jy dy() (km).
  double x_origin() const;
  double y_origin() const;
  double dx() const;
  double dy() const;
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
  // The block of point (jx, jy): 4 entries, row by row.
  void jacobian_block(const double* c, const Rates& q, int jy, double* block) const;

  int mx = 10, my = 10;
  int px_ = 1, py_ = 1, ix_ = 0, iy_ = 0;
  std::vector<double> saved_jacobian;  // 4 per point
  std::vector<double> blocks;          // 4 per point: P = I - gamma J
};

}  // namespace diurnal
