#include "advdiff_model.h"

#include <climits>
#include <cmath>

#include <sunmatrix/sunmatrix_band.h>

namespace advdiff {

int Model::configure(const std::string& key, double value) {
  int* extent = key == "mx" ? &mx : key == "my" ? &my : nullptr;
  if (extent == nullptr) return -1;
  if (!(value >= 1.0) || value != std::floor(value) || value > kMaxPoints) return -2;
  const double other = extent == &mx ? my : mx;
  if (value * other > kMaxPoints) return -2;
  *extent = static_cast<int>(value);
  return 0;
}

void Model::rhs(double, const double* u, double* udot) const {
  const double hdiff = 1.0 / (dx() * dx());
  const double hadv = 0.5 / (2.0 * dx());
  const double vdiff = 1.0 / (dy() * dy());
  for (int i = 0; i < mx; ++i) {
    const double* column = u + static_cast<long>(i) * my;
    const double* left = i > 0 ? column - my : nullptr;
    const double* right = i < mx - 1 ? column + my : nullptr;
    double* out = udot + static_cast<long>(i) * my;
    for (int j = 0; j < my; ++j) {
      const double here = column[j];
      const double down = j > 0 ? column[j - 1] : 0.0;
      const double up = j < my - 1 ? column[j + 1] : 0.0;
      const double west = left ? left[j] : 0.0;
      const double east = right ? right[j] : 0.0;
      out[j] = hdiff * (east - 2.0 * here + west) + hadv * (east - west) +
               vdiff * (up - 2.0 * here + down);
    }
  }
}

void Model::jacobian(double, const double*, SUNMatrix J) const {
  const double hdiff = 1.0 / (dx() * dx());
  const double hadv = 0.5 / (2.0 * dx());
  const double vdiff = 1.0 / (dy() * dy());
  for (int i = 0; i < mx; ++i) {
    for (int j = 0; j < my; ++j) {
      const sunindextype k = static_cast<sunindextype>(i) * my + j;
      SM_ELEMENT_B(J, k, k) = -2.0 * hdiff - 2.0 * vdiff;
      if (j > 0) SM_ELEMENT_B(J, k, k - 1) = vdiff;
      if (j < my - 1) SM_ELEMENT_B(J, k, k + 1) = vdiff;
      if (i > 0) SM_ELEMENT_B(J, k, k - my) = hdiff - hadv;
      if (i < mx - 1) SM_ELEMENT_B(J, k, k + my) = hdiff + hadv;
    }
  }
}

void Model::initial_values(double* u0, double* atol) const {
  for (int i = 0; i < mx; ++i) {
    const double x = (i + 1) * dx();
    for (int j = 0; j < my; ++j) {
      const double y = (j + 1) * dy();
      const long k = static_cast<long>(i) * my + j;
      u0[k] = x * (2.0 - x) * y * (1.0 - y) * std::exp(5.0 * x * y);
      atol[k] = 1.0e-5;
    }
  }
}

}  // namespace advdiff
