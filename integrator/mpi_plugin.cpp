// libhalvane_mpi.so: MPI and SUNDIALS' parallel vector behind a table of plain
// functions, loaded by the solver only when a run is spread over ranks.
#include <mpi.h>

#include <nvector/nvector_parallel.h>

#include "integrator/mpi_plugin_table.h"

namespace {

MPI_Comm communicator(long comm) { return MPI_Comm_f2c(static_cast<MPI_Fint>(comm)); }

int comm_rank(long comm) {
  int rank = 0;
  MPI_Comm_rank(communicator(comm), &rank);
  return rank;
}

int comm_size(long comm) {
  int size = 1;
  MPI_Comm_size(communicator(comm), &size);
  return size;
}

void min_doubles(long comm, const double* local, double* result, int count) {
  MPI_Allreduce(local, result, count, MPI_DOUBLE, MPI_MIN, communicator(comm));
}

void min_ints(long comm, const int* local, int* result, int count) {
  MPI_Allreduce(local, result, count, MPI_INT, MPI_MIN, communicator(comm));
}

void sum_longs(long comm, const long* local, long* result, int count) {
  MPI_Allreduce(local, result, count, MPI_LONG, MPI_SUM, communicator(comm));
}

N_Vector new_vector(long comm, long local_length, long global_length, SUNContext ctx) {
  N_Vector v = N_VNew_Parallel(communicator(comm), local_length, global_length, ctx);
  if (v) N_VConst_Parallel(0.0, v);
  return v;
}

void allgather_doubles(long comm, const double* local, int count, double* all) {
  MPI_Allgather(local, count, MPI_DOUBLE, all, count, MPI_DOUBLE, communicator(comm));
}

void alltoall_ints(long comm, const int* send, int* receive) {
  MPI_Alltoall(send, 1, MPI_INT, receive, 1, MPI_INT, communicator(comm));
}

void alltoallv_doubles(long comm, const double* send, const int* send_counts,
                       const int* send_offsets, double* receive, const int* receive_counts,
                       const int* receive_offsets) {
  MPI_Alltoallv(send, send_counts, send_offsets, MPI_DOUBLE, receive, receive_counts,
                receive_offsets, MPI_DOUBLE, communicator(comm));
}

constexpr HalvaneMpiTable kTable = {comm_rank,         comm_size,     min_doubles,
                                    min_ints,          sum_longs,     new_vector,
                                    allgather_doubles, alltoall_ints, alltoallv_doubles};

}  // namespace

extern "C" __attribute__((visibility("default"))) const HalvaneMpiTable* halvane_mpi_table(void) {
  return &kTable;
}
