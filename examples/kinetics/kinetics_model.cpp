#include "kinetics_model.h"

#include <cmath>

namespace kinetics {

int Model::configure(const std::string& key, double value) {
  if (key == "cell") {
    if (!(value >= 0.0) || value != std::floor(value) || value > 1.0e15) return -2;
    set_cell(value);
    return 0;
  }
  double* rate = key == "k1" ? &k1 : key == "k2" ? &k2 : key == "k3" ? &k3 : nullptr;
  if (rate == nullptr) return -1;
  if (!(value > 0.0)) return -2;  // also refuses NaN
  *rate = value;
  return 0;
}

void Model::set_cell(double cell) {
  const double u = cell * 0.6180339887498949 - std::floor(cell * 0.6180339887498949);
  k1 = 0.04 * (1.0 + u);
  k2 = 1.0e4 * (1.0 + 0.5 * u);
  k3 = 3.0e7 * (1.0 + 2.0 * u);
}

void Model::rhs(double, const double* y, double* ydot) const {
  const double r1 = k1 * y[0];
  const double r2 = k2 * y[1] * y[2];
  const double r3 = k3 * y[1] * y[1];
  ydot[0] = -r1 + r2;
  ydot[1] = r1 - r2 - r3;
  ydot[2] = r3;
}

void Model::jacobian(double, const double* y, double** columns) const {
  double* d_dy1 = columns[0];
  double* d_dy2 = columns[1];
  double* d_dy3 = columns[2];
  d_dy1[0] = -k1;
  d_dy1[1] = k1;
  d_dy1[2] = 0.0;
  d_dy2[0] = k2 * y[2];
  d_dy2[1] = -k2 * y[2] - 2.0 * k3 * y[1];
  d_dy2[2] = 2.0 * k3 * y[1];
  d_dy3[0] = k2 * y[1];
  d_dy3[1] = -k2 * y[1];
  d_dy3[2] = 0.0;
}

void Model::initial_values(double* y0, double* atol) const {
  y0[0] = 1.0;
  y0[1] = 0.0;
  y0[2] = 0.0;
  atol[0] = 1.0e-8;
  atol[1] = 1.0e-14;
  atol[2] = 1.0e-6;
}

void Model::roots(const double* y, double* gout) const {
  gout[0] = y[0] - 1.0e-4;
  gout[1] = y[2] - 0.01;
}

}  // namespace kinetics
