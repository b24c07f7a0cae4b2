// What the component keeps for a state spread over MPI ranks: its uses port
// "MPIService", the communicator the service handed out while it is held,
// and this rank's place among the others.
#pragma once

#include "component/optional_port.h"
#include "ports/MpiServicePort.h"

struct Distribution {
  OptionalPort<MpiServicePort> port{"MPIService", "MpiServicePort"};  // held from setup to free
  long comm = 0;  // from the port, a Fortran handle; valid while the port is held
  int rank = 0;   // 0 and 1 for a serial run
  int size = 1;

  // Reports come from one rank only.
  bool reports_here() const { return rank == 0; }
};
