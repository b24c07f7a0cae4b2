// What the component keeps for a state spread over MPI ranks: whether its
// uses port "MPIService" has been declared, the service and the communicator
// it handed out while they are held, and this rank's place among the others.
#pragma once

#include "ports/MpiServicePort.h"

struct Distribution {
  static constexpr const char* port_name = "MPIService";
  static constexpr const char* port_type = "MpiServicePort";

  bool declared = false;           // the uses port is registered with the framework
  MpiServicePort* port = nullptr;  // held from setup to free
  long comm = 0;                   // from the port, a Fortran handle; valid while port is held
  int rank = 0;                    // 0 and 1 for a serial run
  int size = 1;

  // Reports come from one rank only.
  bool reports_here() const { return rank == 0; }
};
