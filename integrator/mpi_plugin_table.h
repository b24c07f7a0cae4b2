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
  // Collective: every rank's count values, in rank order, into all.
  void (*allgather_doubles)(long comm, const double* local, int count, double* all);
  // Collective: one int to each rank, one from each.
  void (*alltoall_ints)(long comm, const int* send, int* receive);
  // Collective: send_counts[r] values from send + send_offsets[r] to rank r,
  // receive_counts[r] from rank r to receive + receive_offsets[r].
  void (*alltoallv_doubles)(long comm, const double* send, const int* send_counts,
                            const int* send_offsets, double* receive, const int* receive_counts,
                            const int* receive_offsets);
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
