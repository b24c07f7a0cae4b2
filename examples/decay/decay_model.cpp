#include "decay_model.h"

#include <climits>
#include <cmath>

namespace decay {

int Model::configure(const std::string& key, double value) {
  if (key == "n") {
    if (!(value >= 1.0) || value != std::floor(value) || value > kMostNuclides) return -2;
    n = static_cast<int>(value);
    return 0;
  }
  double* bound = key == "lambda_min" ? &lambda_min : key == "lambda_max" ? &lambda_max : nullptr;
  if (bound == nullptr) return -1;
  if (!(value > 0.0) || !std::isfinite(value)) return -2;
  *bound = value;
  return 0;
}

double Model::constant(int i) const {
  if (n == 1) return lambda_min;
  return lambda_min * std::pow(lambda_max / lambda_min, static_cast<double>(i) / (n - 1));
}

std::vector<double> Model::constants() const {
  std::vector<double> l(n);
  for (int i = 0; i < n; ++i) l[i] = constant(i);
  return l;
}

void Model::rhs(double, const double* y, double* ydot) const {
  double inflow = 0.0;
  for (int i = 0; i < n; ++i) {
    const double outflow = constant(i) * y[i];
    ydot[i] = inflow - outflow;
    inflow = outflow;
  }
}

void Model::initial_values(double* y0, double* atol) const {
  for (int i = 0; i < n; ++i) {
    y0[i] = i == 0 ? 1.0 : 0.0;
    atol[i] = 1.0e-10;
  }
}

std::vector<double> Model::exact(double t) const {
  const std::vector<double> l = constants();
  std::vector<double> y(n, 0.0);
  double product = 1.0;  // l_1 ... l_(i-1)
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int m = 0; m <= i; ++m) {
      double denominator = 1.0;
      for (int j = 0; j <= i; ++j) {
        if (j != m) denominator *= l[j] - l[m];
      }
      sum += std::exp(-l[m] * t) / denominator;
    }
    y[i] = product * sum;
    product *= l[i];
  }
  return y;
}

}  // namespace decay
