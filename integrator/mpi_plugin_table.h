// The functions libhalvane_mpi.so offers the solver: every call that needs
// MPI or SUNDIALS' parallel vector, so that a serial process never maps MPI.
// A communicator travels as its Fortran handle, as the MPI service hands it out.
#pragma once

#include <sundials/sundials_context.h>
#include <sundials/sundials_nvector.h>

extern "C" {

struct HalvaneMpiTable {
  int (*comm_rank)(long comm);
  int (*comm_size)(long comm);
  // Collective element-wise reductions of count values into result.
  void (*min_doubles)(long comm, const double* local, double* result, int count);
  void (*min_ints)(long comm, const int* local, int* result, int count);
  void (*sum_longs)(long comm, const long* local, long* result, int count);
  // A parallel vector, every element 0, whose reductions over the ranks call
  // the local reductions of its table; null when memory cannot be had.
  N_Vector (*new_vector)(long comm, long local_length, long global_length, SUNContext ctx);
};

// The one symbol the library exports.
const HalvaneMpiTable* halvane_mpi_table(void);
}

namespace cvode_classic {
namespace detail {
inline constexpr char kMpiPluginEntry[] = "halvane_mpi_table";
inline constexpr char kMpiPluginFile[] = "libhalvane_mpi.so";
}  // namespace detail
}  // namespace cvode_classic
