// A build without MPI: no machine environment can be made, so none reaches here.
#include "integrator/parallel_vectors.h"

namespace cvode_classic {
namespace detail {

N_Vector new_parallel_vector(long, void*) { return nullptr; }

int agreed_result(void*, int result) { return result; }

}  // namespace detail
}  // namespace cvode_classic
