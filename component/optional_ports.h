// What the component keeps for each optional problem port beside the port
// itself: the record the integrator hands to its callback, and for root
// finding the last roots found.
#pragma once

#include <vector>

#include "component/optional_port.h"
#include "ports/CallbackData.h"
#include "ports/JacTimesPort.h"
#include "ports/RootPort.h"

struct RootFinding {
  OptionalPort<RootPort> port{"RootFunctions", "RootPort"};  // held from setup to free
  CallbackData g_data{};   // the port, the driver's f pointer, N, the linear-solver code
  std::vector<int> found;  // per function: 1 rising, -1 falling, 0 no root
  // Per function, the crossings that stop a solve (1 rising, -1 falling, 0
  // both), given by the driver for every setup; empty: both for all.
  std::vector<int> directions;
};

// The problem's own Jacobian-times-vector product of the Krylov solvers.
struct JacTimes {
  OptionalPort<JacTimesPort> port{"JacTimes", "JacTimesPort"};  // held from setup to free
  CallbackData jt_data{};  // the port, the driver's Jacobian pointer, N, the code
};
