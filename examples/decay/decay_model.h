// A radioactive decay chain: each of n nuclides decays into the next.
//
//   dy_1/dt = -l_1 y_1
//   dy_i/dt =  l_(i-1) y_(i-1) - l_i y_i,    i = 2 .. n
//
// with y(0) = (1, 0, ..., 0). The decay constants grow along the chain,
// l_i = l_min (l_max / l_min)^((i-1) / (n-1)): the short-lived daughters settle
// within 1 / l_max into equilibrium with the parent, which lives for 1 / l_min,
// so the problem is stiff with a ratio of l_max / l_min.
//
// df/dy is lower bidiagonal with -l_i on its diagonal, which is what makes the
// diagonal linear solver (DIAG) a good fit: it approximates J by a diagonal
// matrix, here close to the true diagonal, and the error that the neglected
// subdiagonal leaves in a Newton iteration shrinks by
// gamma l_(i-1) / (1 + gamma l_i) < l_(i-1) / l_i < 1 from one nuclide to the
// next. (A stable end of the chain, l_n = 0, would lose that bound.)
//
// While all l_i differ, the Bateman solution gives y exactly:
//
//   y_i(t) = (l_1 ... l_(i-1)) sum_(m=1..i) exp(-l_m t) / prod_(j=1..i, j != m) (l_j - l_m)
//
// Entries "n" (6 unless configured), "lambda_min" (1e-2) and "lambda_max" (1e3).
#pragma once

#include <climits>
#include <string>
#include <vector>

namespace decay {

class Model {
 public:
  // "n": whole, 1..kMostNuclides; "lambda_min", "lambda_max": positive and finite.
  // 0 taken, -1 unknown key, -2 out of range or not whole.
  int configure(const std::string& key, double value);
  static constexpr int kMostNuclides = INT_MAX / 2;
  int size() const { return n; }
  void rhs(double t, const double* y, double* ydot) const;
  void initial_values(double* y0, double* atol) const;
  // The decay constants l_1 .. l_n.
  std::vector<double> constants() const;
  // The Bateman solution at t; needs distinct constants.
  std::vector<double> exact(double t) const;

 private:
  double constant(int i) const;  // l_(i+1), i = 0 .. n-1
  int n = 6;
  double lambda_min = 1.0e-2, lambda_max = 1.0e3;
};

}  // namespace decay
