// SUNDIALS' parallel vector under the classic interface's machine environment.
// MPI is reached through the table of libhalvane_mpi.so; the allocation gate
// stays on this side of it.
#include "integrator/parallel_vectors.h"

#include <new>

#include "integrator/allocation_gate.h"
#include "integrator/mpi_plugin_loader.h"
#include "integrator/parallel_environment.h"
#include "integrator/sundials_context.h"
#include "integrator/vector_kernels.h"

namespace cvode_classic {
namespace {

struct ParallelEnvironment {
  const HalvaneMpiTable* mpi;
  long comm;
  long local_length;
  long global_length;
};

}  // namespace

void* M_EnvInit_Parallel(long comm, long local_length, long global_length) {
  if (local_length < 1 || global_length < local_length) return nullptr;
  const HalvaneMpiTable* mpi = detail::mpi_table();
  if (!mpi || !detail::allocation_permitted()) return nullptr;
  return new (std::nothrow) ParallelEnvironment{mpi, comm, local_length, global_length};
}

void M_EnvFree_Parallel(void* machEnv) { delete static_cast<ParallelEnvironment*>(machEnv); }

namespace detail {

N_Vector new_parallel_vector(long n, void* machEnv) {
  const ParallelEnvironment* env = static_cast<const ParallelEnvironment*>(machEnv);
  if (n != env->local_length) return nullptr;
  SUNContext ctx = context();
  if (!ctx) return nullptr;
  // A new vector is a call every rank makes together: a refused one is made
  // and given back, so that this rank still takes its part.
  const bool permitted = allocation_permitted();
  N_Vector v = env->mpi->new_vector(env->comm, n, env->global_length, ctx);
  if (v != nullptr && !permitted) {
    N_VDestroy(v);
    return nullptr;
  }
  if (v) install_parallel_vector_kernels(*v->ops);
  return v;
}

int agreed_result(void* machEnv, int result) {
  if (!machEnv) return result;
  const ParallelEnvironment* env = static_cast<const ParallelEnvironment*>(machEnv);
  // One reduction gives both ends: the minimum of the results and of their negations.
  int local[2] = {result, -result};
  int lowest[2] = {0, 0};
  env->mpi->min_ints(env->comm, local, lowest, 2);
  if (lowest[0] < 0) return lowest[0];
  return -lowest[1];
}

}  // namespace detail
}  // namespace cvode_classic
