// SUNDIALS' parallel vector under the classic interface's machine environment.
#include "integrator/parallel_vectors.h"

#include <new>

#include <nvector/nvector_parallel.h>

#include "integrator/allocation_gate.h"
#include "integrator/parallel_environment.h"
#include "integrator/sundials_context.h"

namespace cvode_classic {
namespace {

struct ParallelEnvironment {
  MPI_Comm comm;
  long local_length;
  long global_length;
};

}  // namespace

void* M_EnvInit_Parallel(MPI_Comm comm, long local_length, long global_length) {
  if (comm == MPI_COMM_NULL || local_length < 1 || global_length < local_length) return nullptr;
  if (!detail::allocation_permitted()) return nullptr;
  return new (std::nothrow) ParallelEnvironment{comm, local_length, global_length};
}

void M_EnvFree_Parallel(void* machEnv) { delete static_cast<ParallelEnvironment*>(machEnv); }

namespace detail {

N_Vector new_parallel_vector(long n, void* machEnv) {
  const ParallelEnvironment* env = static_cast<const ParallelEnvironment*>(machEnv);
  if (n != env->local_length) return nullptr;
  SUNContext ctx = context();
  if (!ctx || !allocation_permitted()) return nullptr;
  N_Vector v = N_VNew_Parallel(env->comm, n, env->global_length, ctx);
  if (v) N_VConst(0.0, v);
  return v;
}

int agreed_result(void* machEnv, int result) {
  if (!machEnv) return result;
  const ParallelEnvironment* env = static_cast<const ParallelEnvironment*>(machEnv);
  // One reduction gives both ends: the minimum of the results and of their negations.
  int local[2] = {result, -result};
  int lowest[2] = {0, 0};
  MPI_Allreduce(local, lowest, 2, MPI_INT, MPI_MIN, env->comm);
  if (lowest[0] < 0) return lowest[0];
  return -lowest[1];
}

}  // namespace detail
}  // namespace cvode_classic
