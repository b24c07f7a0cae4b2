// The arithmetic of the layer's vectors, compiled with the layer: the same
// operations in the same order as SUNDIALS' serial vector, so that every
// result is the same to the last bit (the file is compiled without contraction
// into fused multiply-adds, and no reduction is reordered).
#pragma once

#include "integrator/sundials_compat.h"

namespace cvode_classic {
namespace detail {

// Replaces the arithmetic of a serial operations table with the layer's, the
// fused and vector-array operations included: those in the order of
// SUNDIALS' generic fallback, the one its serial vector takes by default.
void install_vector_kernels(compat::VectorOperations& ops);

// The same for SUNDIALS' parallel vector, on each rank's own elements: the
// element-wise and fused operations and the local reductions (the local dot
// products of many vectors too). The reductions over the ranks stay with
// the table's owner (see mpi_plugin.cpp), as do the fused reductions, whose
// generic fallback calls those.
void install_parallel_vector_kernels(compat::VectorOperations& ops);

}  // namespace detail
}  // namespace cvode_classic
