#include "hydrogen_model.h"

#include <cmath>

namespace hydrogen {

double cell_temperature(double c) {
  const double u = c * 0.6180339887498949 - std::floor(c * 0.6180339887498949);
  return 950.0 + 300.0 * u;
}

int Model::configure(const std::string& key, double value) {
  // Each range keeps the thermodynamic fits (300 K to 5000 K) and the
  // initial state physical; the comparisons also refuse NaN.
  if (key == "temperature") {
    if (!(value >= 300.0 && value <= 3000.0)) return -2;
    temperature_ = value;
    return 0;
  }
  if (key == "pressure") {
    if (!(value > 0.0 && value <= 1000.0)) return -2;
    pressure_ = value * kAtmosphere;
    return 0;
  }
  if (key == "phi") {
    if (!(value > 0.0 && value <= 100.0)) return -2;
    phi_ = value;
    return 0;
  }
  return -1;
}

void Model::initial_values(double* y0, double* atol) const {
  fresh_mixture(phi_, temperature_, y0);
  for (int k = 0; k < kSpecies; ++k) atol[k] = 1.0e-12;
  atol[kTemperature] = 1.0e-6;
}

}  // namespace hydrogen
