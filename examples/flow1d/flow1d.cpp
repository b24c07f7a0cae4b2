#include "flow1d.h"

#include <algorithm>
#include <cmath>

namespace flow1d {

ReactingFlow::ReactingFlow(CvodeBatchPort* batch, const Tube& tube, int n)
    : batch_(batch),
      tube_(tube),
      n_(n),
      y_(static_cast<size_t>(tube.cells) * n, 0.0),
      flux_(static_cast<size_t>(tube.cells) * n, 0.0) {}

int ReactingFlow::step(double t, double dt, BatchCellResult* results) {
  transport(0.5 * dt);
  const int failed = batch_->advance(t, dt, y_.data(), results);
  transport(0.5 * dt);
  return failed;
}

void ReactingFlow::transport(double dt) {
  const double courant = tube_.velocity * dt / tube_.dx;
  const double diffusion = tube_.diffusivity * dt / (tube_.dx * tube_.dx);
  const int substeps =
      std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(courant), diffusion) / 0.4)));
  const double c = courant / substeps, d = diffusion / substeps;
  const int cells = tube_.cells;
  for (int s = 0; s < substeps; ++s) {
    // flux_[i]: what crosses the face between cell i and cell i + 1 (periodic),
    // in units of a cell's content.
    for (int i = 0; i < cells; ++i) {
      const int next = i + 1 == cells ? 0 : i + 1;
      const double* left = &y_[static_cast<size_t>(i) * n_];
      const double* right = &y_[static_cast<size_t>(next) * n_];
      const double* upwind = c >= 0.0 ? left : right;
      double* f = &flux_[static_cast<size_t>(i) * n_];
      for (int k = 0; k < n_; ++k) f[k] = c * upwind[k] - d * (right[k] - left[k]);
    }
    for (int i = 0; i < cells; ++i) {
      const int previous = i == 0 ? cells - 1 : i - 1;
      const double* in = &flux_[static_cast<size_t>(previous) * n_];
      const double* out = &flux_[static_cast<size_t>(i) * n_];
      double* y = &y_[static_cast<size_t>(i) * n_];
      for (int k = 0; k < n_; ++k) y[k] += in[k] - out[k];
    }
  }
}

}  // namespace flow1d
