// A small reacting flow in one dimension: a premixed hydrogen-air gas in a
// periodic tube, carried along at a uniform speed and diffusing, reacting in
// every cell by the mechanism of examples/hydrogen/. It shows how a flow code
// hands its chemistry to the solver's batch port (ports/CvodeBatchPort.h):
// each time step is split into half the transport, the chemistry of every
// cell over the whole step in one call to advance, then the other half
// (Strang splitting).
//
// The transport is explicit and in flux form, upwind for the advection and
// central for the diffusion, with one diffusivity for every species and the
// temperature (unit Lewis numbers), on cells of equal mass: what leaves one
// cell enters its neighbour, so the amount of each species over the tube is
// kept to rounding, and the chemistry keeps each cell's. The state is the
// caller's storage, cell-major, as advance takes it: no copy per step.
#pragma once

#include <cstddef>
#include <vector>

#include "ports/CvodeBatchPort.h"

namespace flow1d {

struct Tube {
  int cells = 200;
  double dx = 0.01;           // cm
  double velocity = 50.0;     // cm/s
  double diffusivity = 2.0;   // cm^2/s
};

class ReactingFlow {
 public:
  // n: the equations of one cell (the problem's N); the state starts zero.
  ReactingFlow(CvodeBatchPort* batch, const Tube& tube, int n);
  double* cell(int c) { return &y_[static_cast<std::size_t>(c) * n_]; }
  const std::vector<double>& state() const { return y_; }
  const Tube& tube() const { return tube_; }

  // One time step from t: transport over dt / 2, the chemistry of every cell
  // over dt (results: one entry per cell), transport over dt / 2. Returns
  // advance's count of failed cells, or -1 when it refused.
  int step(double t, double dt, BatchCellResult* results);
  // The transport alone over dt, in as many explicit substeps as keep it
  // stable (Courant and diffusion numbers at most 0.4 each).
  void transport(double dt);

 private:
  CvodeBatchPort* batch_;
  Tube tube_;
  int n_;
  std::vector<double> y_;
  std::vector<double> flux_;  // one face's fluxes per cell, made once
};

}  // namespace flow1d
