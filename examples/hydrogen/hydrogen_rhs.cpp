#include <cmath>

#include "hydrogen_rates.h"
#include "hydrogen_reactor.h"

namespace hydrogen {

void reactor_rhs(double pressure, const double* y, double* ydot) {
  const double T = y[kTemperature];
  Thermo th;
  thermo(T, th);
  double moles_per_mass = 0.0;
  for (int k = 0; k < kSpecies; ++k) moles_per_mass += y[k] / kSpeciesData[k].molar_mass;
  const double rho = pressure / (kGasConstant * T * moles_per_mass);
  double C[kSpecies], omega[kSpecies];
  for (int k = 0; k < kSpecies; ++k) C[k] = rho * y[k] / kSpeciesData[k].molar_mass;
  production_rates(T, th, C, omega);
  double cp = 0.0, heat = 0.0;  // cp/R per gram; sum of omega_k h_k/(RT)
  for (int k = 0; k < kSpecies; ++k) {
    ydot[k] = kSpeciesData[k].molar_mass * omega[k] / rho;
    cp += y[k] * th.cp[k] / kSpeciesData[k].molar_mass;
    heat += th.h[k] * omega[k];
  }
  ydot[kTemperature] = -heat * T / (rho * cp);
}

double mixture_enthalpy(const double* y) {
  const double T = y[kTemperature];
  Thermo th;
  thermo(T, th);
  double h = 0.0;
  for (int k = 0; k < kSpecies; ++k) h += y[k] * th.h[k] / kSpeciesData[k].molar_mass;
  return h * kGasConstant * T;
}

void element_mass_fractions(const double* y, double* elements) {
  for (int e = 0; e < kElements; ++e) {
    elements[e] = 0.0;
    for (int k = 0; k < kSpecies; ++k) {
      elements[e] += kSpeciesData[k].atoms[e] * kElementMass[e] * y[k] / kSpeciesData[k].molar_mass;
    }
  }
}

void fresh_mixture(double phi, double T, double* y) {
  double moles[kSpecies] = {};
  moles[O2] = 1.0;
  moles[N2] = 79.0 / 21.0;
  moles[H2] = 2.0 * phi;
  double mass = 0.0;
  for (int k = 0; k < kSpecies; ++k) mass += moles[k] * kSpeciesData[k].molar_mass;
  for (int k = 0; k < kSpecies; ++k) y[k] = moles[k] * kSpeciesData[k].molar_mass / mass;
  y[kTemperature] = T;
}

}  // namespace hydrogen
