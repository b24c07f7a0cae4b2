// A homogeneous, adiabatic gas at constant pressure reacting by the hydrogen
// mechanism (hydrogen_data.h): the state is the nine mass fractions and the
// temperature, y = (Y_H2, Y_O2, Y_H2O, Y_H, Y_O, Y_OH, Y_HO2, Y_H2O2, Y_N2, T),
//
//   dY_k/dt = W_k omega_k / rho,      dT/dt = -sum_k H_k omega_k / (rho cp),
//
// with rho = p / (R T sum_k Y_k / W_k), the concentrations C_k = rho Y_k / W_k
// that the rates omega_k take, H_k the molar enthalpies and cp the mixture's
// specific heat. The mass fractions keep their sum and the elements their
// amounts; the mixture keeps its enthalpy.
//
// These functions take the pressure and the state alone, so that a problem of
// one state and a batch of cells (each with a state and a pressure of its own)
// share them. They allocate nothing.
#pragma once

#include "hydrogen_data.h"

namespace hydrogen {

constexpr int kStateSize = kSpecies + 1;
constexpr int kTemperature = kSpecies;  // the temperature's index in y

// pressure in dyn/cm^2 (kAtmosphere per atmosphere).
void reactor_rhs(double pressure, const double* y, double* ydot);
// columns[j][i] = d ydot_i / d y_j; every entry is written.
void reactor_jacobian(double pressure, const double* y, double** columns);

// The mixture's specific enthalpy (erg/g) and each element's mass fraction
// (H, O, N): what the reactor conserves.
double mixture_enthalpy(const double* y);
void element_mass_fractions(const double* y, double* elements);

// y of a hydrogen-air mixture of equivalence ratio phi (air: 21 % O2, 79 %
// N2 by volume) at temperature T.
void fresh_mixture(double phi, double T, double* y);

}  // namespace hydrogen
