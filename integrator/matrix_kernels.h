// The dense and band matrices' arithmetic, compiled with the layer: the LU
// factorisations and solves of SUNDIALS' direct solvers and the matrix
// operations CVODE applies between them (zero, copy, scale and add the
// identity), each with SUNDIALS' operations in SUNDIALS' order, so that every
// result is the same to the last bit.
#pragma once

#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>

namespace cvode_classic {
namespace detail {

// LU with partial pivoting of the m-by-n matrix whose columns are cols, in
// place; the pivot rows go to p. 0, or k + 1 when the k-th pivot is zero
// (the factorisation stops there).
sunindextype dense_factor(sunrealtype** cols, sunindextype m, sunindextype n, sunindextype* p);
// Solves with the factors of dense_factor (n by n); b is overwritten.
void dense_solve(sunrealtype** cols, sunindextype n, const sunindextype* p, sunrealtype* b);
// The same for a band matrix in SUNDIALS' band storage (the diagonal of column
// j at cols[j][smu], smu >= min(n - 1, mu + ml) for the fill-in).
sunindextype band_factor(sunrealtype** cols, sunindextype n, sunindextype mu, sunindextype ml,
                         sunindextype smu, sunindextype* p);
// The solve's back substitution stops where the factors stop: mu above the
// diagonal plus the longest row swap (only mu where no row was swapped), not
// at the storage's smu. What it leaves out are products with zeros, so the
// result has SUNDIALS' bits but for the sign of a zero.
void band_solve(sunrealtype** cols, sunindextype n, sunindextype mu, sunindextype smu,
                sunindextype ml, const sunindextype* p, sunrealtype* b);

// Gives a SUNDIALS dense or band matrix (and the clones CVODE makes of it) the
// layer's zero, copy and scale-add-identity.
void use_layer_matrix_kernels(SUNMatrix A);
// Gives SUNDIALS' dense or band direct solver the layer's factorisation and
// solve; everything else (its pivots, work space, last flag) stays SUNDIALS'.
void use_layer_dense_solver_kernels(SUNLinearSolver S);
void use_layer_band_solver_kernels(SUNLinearSolver S);

}  // namespace detail
}  // namespace cvode_classic
