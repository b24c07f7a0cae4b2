// What the component keeps for each optional problem port. For root finding: whether its uses port
// has been declared, the problem's port while held, the record the integrator hands to the root
// callback, and the last roots found.
#pragma once

#include <vector>

#include "ports/CallbackData.h"
#include "ports/JacTimesPort.h"
#include "ports/RootPort.h"

struct RootFinding {
  static constexpr const char* port_name = "RootFunctions";
  static constexpr const char* port_type = "RootPort";

  bool declared = false;     // the uses port is registered with the framework
  RootPort* port = nullptr;  // held from setup to free
  CallbackData g_data{};     // the port, the driver's f pointer, N, the linear-solver code
  std::vector<int> found;    // per function: 1 rising, -1 falling, 0 no root
};

// The problem's own Jacobian-times-vector product of the Krylov solvers.
struct JacTimes {
  static constexpr const char* port_name = "JacTimes";
  static constexpr const char* port_type = "JacTimesPort";

  bool declared = false;         // the uses port is registered with the framework
  JacTimesPort* port = nullptr;  // held from setup to free
  CallbackData jt_data{};        // the port, the driver's Jacobian pointer, N, the code
};
