// A build without MPI: the solver says so when a driver asks for MPI, and
// every setup stays serial.
#include <cstdio>

#include "component/Halvane.h"
#include "component/component_messages.h"

int Halvane::use_mpi_service() {
  std::fprintf(stderr, "%s\n", component::messages::kBuiltWithoutMpi);
  std::fflush(stderr);
  return -1;
}

bool Halvane::distribute_state() { return true; }

void Halvane::leave_distribution() {}

void Halvane::discard_parallel_environment() {}
