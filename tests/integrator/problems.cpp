// The test problems of problems.h.
#include "problems.h"

#include <cmath>

#include <sunmatrix/sunmatrix_band.h>

namespace integrator_test {

void robertson_rhs(double, const double* y, double* ydot, long, void*) {
  ydot[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2];
  ydot[2] = 3.0e7 * y[1] * y[1];
  ydot[1] = -ydot[0] - ydot[2];
}

void robertson_jac(double, const double* y, double** J, long, void*) {
  J[0][0] = -0.04;
  J[1][0] = 1.0e4 * y[2];
  J[2][0] = 1.0e4 * y[1];
  J[0][1] = 0.04;
  J[1][1] = -1.0e4 * y[2] - 6.0e7 * y[1];
  J[2][1] = -1.0e4 * y[1];
  J[1][2] = 6.0e7 * y[1];
}

namespace {
constexpr double kDx = 2.0 / (kAdvectionMx + 1);
constexpr double kDy = 1.0 / (kAdvectionMy + 1);
constexpr double kHdcoef = 1.0 / (kDx * kDx);
constexpr double kHacoef = 0.5 / (2.0 * kDx);
constexpr double kVdcoef = 1.0 / (kDy * kDy);
}  // namespace

std::vector<double> advection_diffusion_initial() {
  std::vector<double> u(kAdvectionMx * kAdvectionMy);
  for (int j = 1; j <= kAdvectionMy; ++j) {
    const double y = j * kDy;
    for (int i = 1; i <= kAdvectionMx; ++i) {
      const double x = i * kDx;
      u[(j - 1) + (i - 1) * kAdvectionMy] = x * (2.0 - x) * y * (1.0 - y) * std::exp(5.0 * x * y);
    }
  }
  return u;
}

void advection_diffusion_rhs(double, const double* u, double* udot, long, void*) {
  for (int j = 1; j <= kAdvectionMy; ++j) {
    for (int i = 1; i <= kAdvectionMx; ++i) {
      const int k = (j - 1) + (i - 1) * kAdvectionMy;
      const double uij = u[k];
      const double udn = j == 1 ? 0.0 : u[k - 1];
      const double uup = j == kAdvectionMy ? 0.0 : u[k + 1];
      const double ult = i == 1 ? 0.0 : u[k - kAdvectionMy];
      const double urt = i == kAdvectionMx ? 0.0 : u[k + kAdvectionMy];
      const double hdiff = kHdcoef * (ult - 2.0 * uij + urt);
      const double hadv = kHacoef * (urt - ult);
      const double vdiff = kVdcoef * (uup - 2.0 * uij + udn);
      udot[k] = hdiff + hadv + vdiff;
    }
  }
}

void advection_diffusion_jac(double, const double*, SUNMatrix J, long, void*) {
  for (int j = 1; j <= kAdvectionMy; ++j) {
    for (int i = 1; i <= kAdvectionMx; ++i) {
      const int k = (j - 1) + (i - 1) * kAdvectionMy;
      SM_ELEMENT_B(J, k, k) = -2.0 * (kVdcoef + kHdcoef);
      if (i != 1) SM_ELEMENT_B(J, k - kAdvectionMy, k) = kHdcoef + kHacoef;
      if (i != kAdvectionMx) SM_ELEMENT_B(J, k + kAdvectionMy, k) = kHdcoef - kHacoef;
      if (j != 1) SM_ELEMENT_B(J, k - 1, k) = kVdcoef;
      if (j != kAdvectionMy) SM_ELEMENT_B(J, k + 1, k) = kVdcoef;
    }
  }
}

namespace {
constexpr double kHeatH = 1.0 / (kHeatM + 1);
constexpr double kHeatCoef = 1.0 / (kHeatH * kHeatH);
}  // namespace

std::vector<double> heat_initial() {
  std::vector<double> u(kHeatM * kHeatM);
  for (int j = 0; j < kHeatM; ++j) {
    for (int i = 0; i < kHeatM; ++i) {
      const double x = (i + 1) * kHeatH;
      const double y = (j + 1) * kHeatH;
      u[i + j * kHeatM] = 16.0 * x * (1.0 - x) * y * (1.0 - y);
    }
  }
  return u;
}

void heat_rhs(double, const double* u, double* udot, long, void*) {
  for (int j = 0; j < kHeatM; ++j) {
    for (int i = 0; i < kHeatM; ++i) {
      const int k = i + j * kHeatM;
      const double left = i == 0 ? 0.0 : u[k - 1];
      const double right = i == kHeatM - 1 ? 0.0 : u[k + 1];
      const double down = j == 0 ? 0.0 : u[k - kHeatM];
      const double up = j == kHeatM - 1 ? 0.0 : u[k + kHeatM];
      udot[k] = kHeatCoef * (left + right + down + up - 4.0 * u[k]) - u[k] * u[k] * u[k];
    }
  }
}

int HeatPreconditioner::setup(const double* u, int jok, int* jcur, double gamma) {
  ++setup_calls;
  if (jok) {
    *jcur = 0;
  } else {
    for (int k = 0; k < kHeatM * kHeatM; ++k) jdiag[k] = -4.0 * kHeatCoef - 3.0 * u[k] * u[k];
    *jcur = 1;
  }
  for (int k = 0; k < kHeatM * kHeatM; ++k) p[k] = 1.0 - gamma * jdiag[k];
  return 0;
}

int HeatPreconditioner::solve(const double* r, double* z, int lr) {
  ++solve_calls;
  const bool split = pretype == cvode_classic::BOTH;
  const bool applies = split || (pretype == cvode_classic::LEFT && lr == 1) ||
                       (pretype == cvode_classic::RIGHT && lr == 2);
  for (int k = 0; k < kHeatM * kHeatM; ++k) {
    if (!applies) {
      z[k] = r[k];
    } else {
      z[k] = split ? r[k] / std::sqrt(p[k]) : r[k] / p[k];
    }
  }
  return 0;
}

void decay_rhs(double, const double* y, double* ydot, long n, void*) {
  for (long i = 0; i < n; ++i) ydot[i] = -static_cast<double>(i + 1) * y[i];
}

void van_der_pol_rhs(double, const double* y, double* ydot, long, void*) {
  ydot[0] = y[1];
  ydot[1] = (1.0 - y[0] * y[0]) * y[1] - y[0];
}

}  // namespace integrator_test
