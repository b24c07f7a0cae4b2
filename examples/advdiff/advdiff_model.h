// Two-dimensional advection-diffusion on a rectangle:
//
//   du/dt = d2u/dx2 + 0.5 du/dx + d2u/dy2,    0 <= x <= 2, 0 <= y <= 1,
//
// with u = 0 on the boundary and u(0, x, y) = x (2 - x) y (1 - y) exp(5 x y),
// integrated to t = 1.
//
// Method of lines on mx by my interior points, dx = 2 / (mx + 1),
// dy = 1 / (my + 1); point (i, j), i = 1..mx along x and j = 1..my along y, is
// unknown k = (j - 1) + (i - 1) my. Central differences give
//
//   du_ij/dt = hdiff (u_i+1,j - 2 u_ij + u_i-1,j) + hadv (u_i+1,j - u_i-1,j)
//            + vdiff (u_i,j+1 - 2 u_ij + u_i,j-1)
//
// with hdiff = 1 / dx^2, hadv = 0.5 / (2 dx), vdiff = 1 / dy^2, and boundary
// values 0. Neighbours along y are one unknown apart and neighbours along x
// are my apart, so df/dy is banded with half-bandwidths mupper = mlower = my.
// The Jacobian is constant:
//
//   J(k, k) = -2 hdiff - 2 vdiff,   J(k, k -+ 1) = vdiff (inside the column j),
//   J(k, k + my) = hdiff + hadv,    J(k, k - my) = hdiff - hadv.
//
// Grid: entries "mx" and "my" (10 by 5 unless configured). Keep my, the
// half-bandwidth, small when the grid grows: the band factorisation costs
// N mupper mlower.
#pragma once

#include <climits>
#include <string>

#include <sundials/sundials_matrix.h>

namespace advdiff {

class Model {
 public:
  // Entries "mx" and "my": whole numbers of interior points, each from 1 to
  // kMaxPoints, and mx my at most kMaxPoints.
  // 0 taken, -1 unknown key, -2 out of range or not whole.
  int configure(const std::string& key, double value);
  // The solver takes N as an int; keep mx * my within it.
  static constexpr int kMaxPoints = INT_MAX / 2;
  int size() const { return mx * my; }
  int half_bandwidth() const { return my; }
  // The grid's points along x and y.
  int points_x() const { return mx; }
  int points_y() const { return my; }
  // Interior point (i, j) lies at x = i dx(), y = j dy().
  double dx() const { return 2.0 / (mx + 1); }
  double dy() const { return 1.0 / (my + 1); }
  void rhs(double t, const double* u, double* udot) const;
  // Fills the band of J in a SUNDIALS band matrix of half-bandwidths my, my (zero on entry).
  void jacobian(double t, const double* u, SUNMatrix J) const;
  // u(0, x, y) and the absolute tolerance 1e-5 for every point.
  void initial_values(double* u0, double* atol) const;

 private:
  int mx = 10, my = 5;
};

}  // namespace advdiff
