// The machine environment of SUNDIALS' parallel vector: what N_VNew and
// CVodeMalloc need to spread a state over the ranks of a communicator. Only
// code built with MPI includes this header.
#pragma once

#include <mpi.h>

namespace cvode_classic {

// An environment for vectors of which this rank holds local_length elements
// and all ranks together global_length. The communicator is used, not owned:
// it must outlive the environment. Null when local_length < 1, global_length <
// local_length, the communicator is null or memory cannot be had.
void* M_EnvInit_Parallel(MPI_Comm comm, long local_length, long global_length);
void M_EnvFree_Parallel(void* machEnv);  // accepts null

}  // namespace cvode_classic
