#include "hydrogen_rates.h"
#include "hydrogen_reactor.h"

namespace hydrogen {

// The chain rule through C_k = rho Y_k / W_k, where rho depends on every Y_j
// and on T (d rho / d Y_j = -rho / (W_j sigma), d rho / d T = -rho / T, with
// sigma = sum_k Y_k / W_k), and through rho and cp in the two equations.
void reactor_jacobian(double pressure, const double* y, double** columns) {
  const double T = y[kTemperature];
  Thermo th;
  thermo(T, th);
  double sigma = 0.0;
  for (int k = 0; k < kSpecies; ++k) sigma += y[k] / kSpeciesData[k].molar_mass;
  const double rho = pressure / (kGasConstant * T * sigma);
  double C[kSpecies], omega[kSpecies], d_dC[kSpecies][kSpecies], d_dT[kSpecies];
  for (int k = 0; k < kSpecies; ++k) C[k] = rho * y[k] / kSpeciesData[k].molar_mass;
  production_rates(T, th, C, omega, d_dC, d_dT);

  // In units of R: cp/R per gram, its derivative in T, and the heat term.
  double cp = 0.0, dcp_dT = 0.0, heat = 0.0;
  for (int k = 0; k < kSpecies; ++k) {
    const double W = kSpeciesData[k].molar_mass;
    cp += y[k] * th.cp[k] / W;
    dcp_dT += y[k] * th.dcp[k] / W;
    heat += th.h[k] * T * omega[k];
  }
  const double fT = -heat / (rho * cp);

  // d omega_k / d Y_j and d omega_k / d T along the state.
  double through_rho[kSpecies];  // sum_m d omega_k / d C_m C_m
  for (int k = 0; k < kSpecies; ++k) {
    through_rho[k] = 0.0;
    for (int m = 0; m < kSpecies; ++m) through_rho[k] += d_dC[k][m] * C[m];
  }
  for (int j = 0; j < kSpecies; ++j) {
    const double Wj = kSpeciesData[j].molar_mass;
    double* column = columns[j];
    double dheat = 0.0;
    for (int k = 0; k < kSpecies; ++k) {
      const double Wk = kSpeciesData[k].molar_mass;
      const double domega = d_dC[k][j] * rho / Wj - through_rho[k] / (Wj * sigma);
      const double fk = Wk * omega[k] / rho;
      column[k] = Wk / rho * domega + fk / (Wj * sigma);
      dheat += th.h[k] * T * domega;
    }
    column[kTemperature] = -dheat / (rho * cp) - fT * (-1.0 / (Wj * sigma) + th.cp[j] / (Wj * cp));
  }
  double* column = columns[kTemperature];
  double dheat = 0.0;
  for (int k = 0; k < kSpecies; ++k) {
    const double Wk = kSpeciesData[k].molar_mass;
    const double domega = d_dT[k] - through_rho[k] / T;
    column[k] = Wk / rho * domega + Wk * omega[k] / (rho * T);
    dheat += th.cp[k] * omega[k] + th.h[k] * T * domega;
  }
  column[kTemperature] = -dheat / (rho * cp) - fT * (-1.0 / T + dcp_dT / cp);
}

}  // namespace hydrogen
