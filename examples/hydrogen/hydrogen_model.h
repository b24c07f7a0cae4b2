// Hydrogen-air ignition: one homogeneous, adiabatic mixture at constant
// pressure (hydrogen_reactor.h) reacting by the 19-reaction mechanism of Li,
// Zhao, Kazakov and Dryer (hydrogen_data.h), ten equations (nine mass
// fractions and the temperature) with the problem's own dense Jacobian.
//
// From 1000 K at 1 atm, stoichiometric, the radical pool builds up for about
// 0.2 ms with the temperature all but flat, then the mixture ignites within a
// few microseconds and the temperature climbs to about 2700 K: a slow
// stretch, a front of rates many orders of magnitude apart, and an
// equilibrium, which is what makes chemistry stiff.
//
// Entries: "temperature" (K, initial; 1000), "pressure" (atm; 1), "phi" (the
// equivalence ratio; 1). A driver with many cells gives each its own initial
// state by setting "temperature" before each call of initial_values, e.g.
// cell_temperature(c) below.
//
// Absolute tolerances: 1e-12 for each mass fraction, 1e-6 K for T.
#pragma once

#include <string>

#include "hydrogen_reactor.h"

namespace hydrogen {

class Model {
 public:
  // 0 taken, -1 unknown key, -2 out of range or not whole.
  int configure(const std::string& key, double value);
  int size() const { return kStateSize; }
  void rhs(double, const double* y, double* ydot) const { reactor_rhs(pressure_, y, ydot); }
  void jacobian(double, const double* y, double** columns) const {
    reactor_jacobian(pressure_, y, columns);
  }
  void initial_values(double* y0, double* atol) const;
  double pressure() const { return pressure_; }  // dyn/cm^2

 private:
  double temperature_ = 1000.0;
  double pressure_ = kAtmosphere;
  double phi_ = 1.0;
};

// A spread of initial temperatures for ensembles of cells: cell c (a whole
// number, 0 or more) starts at 950 K + 300 K u, u = frac(c (sqrt(5) - 1) / 2),
// spread evenly over [950, 1250) K however many cells there are. The delays
// run from 0.8 ms down to 0.04 ms, so that in a step of 50 microseconds the
// hottest sixth of the cells ignite and the others do not, at 10 or more
// times their cost.
double cell_temperature(double c);

}  // namespace hydrogen
