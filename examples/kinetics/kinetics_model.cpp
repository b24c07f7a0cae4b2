#include "kinetics_model.h"

#include <cmath>

namespace kinetics {

int Model::configure(const std::string& key, double value) {
  if (key == "cell") {
    if (!(value >= 0.0) || value != std::floor(value) || value > kLastCell) return -2;
    set_cell(value);
    return 0;
  }
  double* rate = key == "k1" ? &k[0] : key == "k2" ? &k[1] : key == "k3" ? &k[2] : nullptr;
  if (rate == nullptr) return -1;
  if (!(value > 0.0)) return -2;  // also refuses NaN
  *rate = value;
  return 0;
}

void Model::set_cell(double cell) {
  const double u = cell * 0.6180339887498949 - std::floor(cell * 0.6180339887498949);
  k[0] = 0.04 * (1.0 + u);
  k[1] = 1.0e4 * (1.0 + 0.5 * u);
  k[2] = 3.0e7 * (1.0 + 2.0 * u);
}

void Model::rhs(double, const double* y, double* ydot) const {
  const double r1 = k[0] * y[0];
  const double r2 = k[1] * y[1] * y[2];
  const double r3 = k[2] * y[1] * y[1];
  ydot[0] = -r1 + r2;
  ydot[1] = r1 - r2 - r3;
  ydot[2] = r3;
}

void Model::jacobian(double, const double* y, double** columns) const {
  double* d_dy1 = columns[0];
  double* d_dy2 = columns[1];
  double* d_dy3 = columns[2];
  d_dy1[0] = -k[0];
  d_dy1[1] = k[0];
  d_dy1[2] = 0.0;
  d_dy2[0] = k[1] * y[2];
  d_dy2[1] = -k[1] * y[2] - 2.0 * k[2] * y[1];
  d_dy2[2] = 2.0 * k[2] * y[1];
  d_dy3[0] = k[1] * y[1];
  d_dy3[1] = -k[1] * y[1];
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

const char* Model::parameter_name(int j) {
  static const char* const names[kParameters] = {"k1", "k2", "k3"};
  return j >= 0 && j < kParameters ? names[j] : nullptr;
}

void Model::sensitivity_rhs(const double* y, const double* s, int j, double* sdot) const {
  // J s, then df/dk_j.
  sdot[0] = -k[0] * s[0] + k[1] * y[2] * s[1] + k[1] * y[1] * s[2];
  sdot[2] = 2.0 * k[2] * y[1] * s[1];
  sdot[1] = -sdot[0] - sdot[2];
  if (j == 0) {
    sdot[0] -= y[0];
    sdot[1] += y[0];
  } else if (j == 1) {
    sdot[0] += y[1] * y[2];
    sdot[1] -= y[1] * y[2];
  } else {
    sdot[1] -= y[1] * y[1];
    sdot[2] += y[1] * y[1];
  }
}

void Model::adjoint_rhs(const double* y, const double* l, double* out) const {
  // -J^T yB - (dg/dy)^T with g = y3.
  out[0] = k[0] * l[0] - k[0] * l[1];
  out[1] = -k[1] * y[2] * l[0] + (k[1] * y[2] + 2.0 * k[2] * y[1]) * l[1] -
           2.0 * k[2] * y[1] * l[2];
  out[2] = -k[1] * y[1] * l[0] + k[1] * y[1] * l[1] - 1.0;
}

void Model::gradient_integrand(const double* y, const double* l, double* q) const {
  // -(df/dk)^T yB.
  q[0] = y[0] * (l[0] - l[1]);
  q[1] = y[1] * y[2] * (l[1] - l[0]);
  q[2] = y[1] * y[1] * (l[1] - l[2]);
}

}  // namespace kinetics
