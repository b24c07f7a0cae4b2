// libhalvane_mpi.so: MPI and SUNDIALS' parallel vector behind a table of plain
// functions, loaded by the solver only when a run is spread over ranks. Its
// vectors reduce over the ranks here; the solver gives them the rest of their
// arithmetic (vector_kernels.cpp).
#include <mpi.h>

#include <cmath>
#include <cstddef>

#include <nvector/nvector_parallel.h>

#include "integrator/sundials_compat.h"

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

// The reductions over the ranks, as SUNDIALS' parallel vector makes them: the
// local part (the solver's compiled kernel, through the table) and one
// MPI_Allreduce of one value.
using cvode_classic::detail::compat::ParallelContentPrefix;
static_assert(offsetof(_N_VectorContent_Parallel, local_length) ==
                      offsetof(ParallelContentPrefix, local_length) &&
                  offsetof(_N_VectorContent_Parallel, global_length) ==
                      offsetof(ParallelContentPrefix, global_length) &&
                  offsetof(_N_VectorContent_Parallel, own_data) ==
                      offsetof(ParallelContentPrefix, own_data) &&
                  offsetof(_N_VectorContent_Parallel, data) ==
                      offsetof(ParallelContentPrefix, data),
              "the solver's kernels read the parallel content through its prefix");

sunrealtype over_ranks(N_Vector x, sunrealtype local, MPI_Op op) {
  sunrealtype global = 0.0;
  MPI_Allreduce(&local, &global, 1, MPI_SUNREALTYPE, op, NV_COMM_P(x));
  return global;
}

sunrealtype root(sunrealtype x) { return x <= 0.0 ? 0.0 : std::sqrt(x); }

sunrealtype dot_product(N_Vector x, N_Vector y) {
  return over_ranks(x, x->ops->nvdotprodlocal(x, y), MPI_SUM);
}
sunrealtype max_norm(N_Vector x) { return over_ranks(x, x->ops->nvmaxnormlocal(x), MPI_MAX); }
sunrealtype wrms_norm(N_Vector x, N_Vector w) {
  const sunrealtype sum = over_ranks(x, x->ops->nvwsqrsumlocal(x, w), MPI_SUM);
  return root(sum / NV_GLOBLENGTH_P(x));
}
sunrealtype wrms_norm_masked(N_Vector x, N_Vector w, N_Vector id) {
  const sunrealtype sum = over_ranks(x, x->ops->nvwsqrsummasklocal(x, w, id), MPI_SUM);
  return root(sum / NV_GLOBLENGTH_P(x));
}
sunrealtype minimum(N_Vector x) { return over_ranks(x, x->ops->nvminlocal(x), MPI_MIN); }
sunrealtype weighted_l2_norm(N_Vector x, N_Vector w) {
  return root(over_ranks(x, x->ops->nvwsqrsumlocal(x, w), MPI_SUM));
}
sunrealtype l1_norm(N_Vector x) { return over_ranks(x, x->ops->nvl1normlocal(x), MPI_SUM); }
sunbooleantype inverse_test(N_Vector x, N_Vector z) {
  const sunrealtype all = over_ranks(x, x->ops->nvinvtestlocal(x, z) ? 1.0 : 0.0, MPI_MIN);
  return all == 0.0 ? SUNFALSE : SUNTRUE;
}
sunbooleantype constraint_mask(N_Vector c, N_Vector x, N_Vector m) {
  const sunrealtype any = over_ranks(x, x->ops->nvconstrmasklocal(c, x, m) ? 0.0 : 1.0, MPI_MAX);
  return any == 1.0 ? SUNFALSE : SUNTRUE;
}
sunrealtype min_quotient(N_Vector num, N_Vector denom) {
  return over_ranks(num, num->ops->nvminquotientlocal(num, denom), MPI_MIN);
}

N_Vector new_vector(long comm, long local_length, long global_length, SUNContext ctx) {
  N_Vector v = N_VNew_Parallel(communicator(comm), local_length, global_length, ctx);
  if (!v) return nullptr;
  N_VConst_Parallel(0.0, v);
  N_Vector_Ops ops = v->ops;
  ops->nvdotprod = dot_product;
  ops->nvmaxnorm = max_norm;
  ops->nvwrmsnorm = wrms_norm;
  ops->nvwrmsnormmask = wrms_norm_masked;
  ops->nvmin = minimum;
  ops->nvwl2norm = weighted_l2_norm;
  ops->nvl1norm = l1_norm;
  ops->nvinvtest = inverse_test;
  ops->nvconstrmask = constraint_mask;
  ops->nvminquotient = min_quotient;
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
