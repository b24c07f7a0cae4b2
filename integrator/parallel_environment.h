// The machine environment of SUNDIALS' parallel vector: what N_VNew and
// CVodeMalloc need to spread a state over the ranks of a communicator. MPI
// itself is reached through libhalvane_mpi.so (mpi_plugin_loader.h).
#pragma once

namespace cvode_classic {

// An environment for vectors of which this rank holds local_length elements
// and all ranks together global_length, over the communicator of Fortran
// handle comm. The communicator is used, not owned: it must outlive the
// environment. Null when local_length < 1, global_length < local_length, the
// MPI library is not loaded or memory cannot be had.
void* M_EnvInit_Parallel(long comm, long local_length, long global_length);
void M_EnvFree_Parallel(void* machEnv);  // accepts null

}  // namespace cvode_classic
