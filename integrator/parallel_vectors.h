// What the serial parts of the layer need of the parallel environment, without
// MPI's headers: builds without MPI link the stubs of parallel_vectors_none.cpp.
#pragma once

#include <sundials/sundials_nvector.h>

namespace cvode_classic {
namespace detail {

// SUNDIALS' parallel vector of local length n over the environment's
// communicator, every element 0; null when n is not the environment's local
// length or memory cannot be had.
N_Vector new_parallel_vector(long n, void* machEnv);

// The result every rank takes from one preconditioner call, so that no rank
// stops while the others wait for it: the lowest negative result of any rank,
// else the highest positive one, else 0. Collective; the local result
// unchanged without an environment.
int agreed_result(void* machEnv, int result);

}  // namespace detail
}  // namespace cvode_classic
