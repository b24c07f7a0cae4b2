// The arithmetic of the layer's vectors, compiled with the layer: the same
// operations in the same order as SUNDIALS' serial vector, so that every
// result is the same to the last bit (the file is compiled without contraction
// into fused multiply-adds, and no reduction is reordered).
#pragma once

#include "integrator/sundials_compat.h"

namespace cvode_classic {
namespace detail {

// Replaces the arithmetic of a serial operations table with the layer's. The
// fused and vector-array operations stay as they are (SUNDIALS leaves them
// null, and its generic fallback then calls the operations set here).
void install_vector_kernels(compat::VectorOperations& ops);

}  // namespace detail
}  // namespace cvode_classic
