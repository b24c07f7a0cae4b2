// LAPACK's LU for the dense and band solvers (OpenBLAS' dgetrf/dgetrs and
// dgbtrf/dgbtrs), for large dense or wide band systems. Its results differ
// from SUNDIALS' in the last bits. The library is loaded on first use, so that
// a process that never asks for it does not carry it (nor its threads).
#pragma once

#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>

namespace cvode_classic {
namespace detail {

// Loads LAPACK once; false when it cannot be had.
bool lapack_available();
// The name of the library looked for, for messages.
const char* lapack_library_name();

// Gives SUNDIALS' dense or band direct solver LAPACK's factorisation and
// solve. The band matrix must store mu + ml rows above its diagonal (LAPACK's
// room for the fill-in). A singular matrix fails as it does in SUNDIALS: the
// setup reports a recoverable failure, the last flag the first zero pivot.
void use_lapack_dense_solver_kernels(SUNLinearSolver S);
void use_lapack_band_solver_kernels(SUNLinearSolver S);

}  // namespace detail
}  // namespace cvode_classic
