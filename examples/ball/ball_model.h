// A ball dropped from a height h0 under gravity g:
//
//   dy1/dt = y2         (y1: the height above the floor)
//   dy2/dt = -g         (y2: the velocity, upward positive)
//
// with one root function, g1 = y1, which falls through zero when the ball
// reaches the floor. The bounce is not part of the problem: the run file's
// events reverse and damp the velocity there (y2 <- -e y2) and put the ball
// exactly on the floor (y1 <- 0), so that the root it leaves at zero does not
// fire again as the ball rises. Between bounces the motion is a parabola,
// which the solver integrates exactly up to rounding; the bounces fall at
// t1 = sqrt(2 h0 / g) and then 2 e^k sqrt(2 g h0) / g apart. Their sum is
// finite: with e = 0.8 the bounces pile up towards t = t1 (1 + 2 e / (1 - e))
// = 12.85 s, past which a ball of this model never comes to rest but falls
// through the floor once a bounce is too small for the root finding to see.
//
// Configuration keys: height (h0, 10 m), gravity (g, 9.81 m/s^2).
#pragma once

#include <string>

namespace ball {

class Model {
 public:
  static constexpr int kRoots = 1;

  int size() const { return 2; }
  // 0, or -1 for an unknown key or a value out of range (both must be positive).
  int configure(const std::string& key, double value);
  void initial_values(double* y0, double* atol) const;
  void rhs(double t, const double* y, double* ydot) const;
  // df/dy, column-major into the column pointers J[j][i].
  void jacobian(double t, const double* y, double** J) const;
  void roots(const double* y, double* gout) const;

 private:
  double height = 10.0;
  double gravity = 9.81;
};

}  // namespace ball
