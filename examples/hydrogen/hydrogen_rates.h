// The mechanism's thermodynamics and chemical source terms at a temperature
// and a set of concentrations: what any reactor built on it (constant
// pressure, constant volume, a cell of a flow) needs. Units: mol/cm^3, K, s.
// Nothing here allocates: it runs inside the right-hand side.
#pragma once

#include "hydrogen_data.h"

namespace hydrogen {

// Each species' cp/R, h/(RT), s/R and d(cp/R)/dT at one temperature.
struct Thermo {
  double cp[kSpecies];
  double h[kSpecies];
  double s[kSpecies];
  double dcp[kSpecies];
};
void thermo(double T, Thermo& out);

// omega[k]: the net molar production rate of species k (mol/(cm^3 s)) at
// temperature T and concentrations C, with the thermodynamics of T.
void production_rates(double T, const Thermo& thermo, const double* C, double* omega);

// The same rates and their derivatives: d_dC[k][j] = d omega_k / d C_j at
// fixed T, d_dT[k] = d omega_k / d T at fixed C.
void production_rates(double T, const Thermo& thermo, const double* C, double* omega,
                      double (*d_dC)[kSpecies], double* d_dT);

}  // namespace hydrogen
