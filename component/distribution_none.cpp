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

bool Halvane::distribute_state(bool) { return true; }

int Halvane::first_failing_rank(bool ok) { return ok ? -1 : 0; }

void Halvane::leave_distribution() {}

void Halvane::discard_parallel_environment() {}
