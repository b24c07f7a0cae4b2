// What the component keeps for adjoint sensitivities: the driver's choices,
// the problem's port from setup to free, and yB and the gradient at the
// initial time.
#pragma once

#include "component/forward_sensitivities.h"
#include "component/optional_port.h"
#include "ports/AdjointPort.h"
#include "ports/CallbackData.h"

struct AdjointSensitivities {
  using Vector = ForwardSensitivities::Vector;

  OptionalPort<AdjointPort> port{"Adjoint", "AdjointPort"};  // held from setup to free
  int steps = 0;  // between checkpoints; 0 off
  double reltol = 0.0;
  double abstol = 0.0;
  bool on = false;         // whether the current setup keeps checkpoints
  CallbackData record{};   // the port, the driver's f pointer, N, the code
  Vector yB_final;         // yB at the final time, as the driver gave it
  Vector yB;               // at the initial time, after solve_adjoint
  Vector gradient;
  bool solved = false;
};
