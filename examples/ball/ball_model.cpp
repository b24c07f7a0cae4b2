#include "ball_model.h"

#include <cmath>

namespace ball {

int Model::configure(const std::string& key, double value) {
  if (!(value > 0.0) || !std::isfinite(value)) return -1;
  if (key == "height") {
    height = value;
  } else if (key == "gravity") {
    gravity = value;
  } else {
    return -1;
  }
  return 0;
}

void Model::initial_values(double* y0, double* atol) const {
  y0[0] = height;
  y0[1] = 0.0;
  atol[0] = atol[1] = 1.0e-10;
}

void Model::rhs(double, const double* y, double* ydot) const {
  ydot[0] = y[1];
  ydot[1] = -gravity;
}

void Model::jacobian(double, const double*, double** J) const {
  J[1][0] = 1.0;  // d(dy1/dt)/dy2
}

void Model::roots(const double* y, double* gout) const { gout[0] = y[0]; }

}  // namespace ball
