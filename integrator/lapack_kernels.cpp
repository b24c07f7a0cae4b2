// LAPACK through OpenBLAS, loaded with dlopen when first asked for. SUNDIALS'
// dense storage is LAPACK's column-major storage, and its band storage with
// mu + ml rows above the diagonal is LAPACK's band storage (leading dimension
// 2 ml + mu + 1): both are handed over as they are.
#include "integrator/lapack_kernels.h"
#include "integrator/sundials_compat.h"

#include <dlfcn.h>

#include <cstdlib>

#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>

namespace cvode_classic {
namespace detail {
namespace {

using Getrf = void (*)(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
using Getrs = void (*)(const char* trans, const int* n, const int* nrhs, const double* a,
                       const int* lda, const int* ipiv, double* b, const int* ldb, int* info,
                       std::size_t trans_length);
using Gbtrf = void (*)(const int* m, const int* n, const int* kl, const int* ku, double* ab,
                       const int* ldab, int* ipiv, int* info);
using Gbtrs = void (*)(const char* trans, const int* n, const int* kl, const int* ku,
                       const int* nrhs, const double* ab, const int* ldab, const int* ipiv,
                       double* b, const int* ldb, int* info, std::size_t trans_length);

constexpr char kLibrary[] = "libopenblas.so.0";

struct Lapack {
  Getrf getrf = nullptr;
  Getrs getrs = nullptr;
  Gbtrf gbtrf = nullptr;
  Gbtrs gbtrs = nullptr;
  bool ok = false;

  Lapack() {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    getrf = reinterpret_cast<Getrf>(dlsym(library, "dgetrf_"));
    getrs = reinterpret_cast<Getrs>(dlsym(library, "dgetrs_"));
    gbtrf = reinterpret_cast<Gbtrf>(dlsym(library, "dgbtrf_"));
    gbtrs = reinterpret_cast<Gbtrs>(dlsym(library, "dgbtrs_"));
    ok = getrf && getrs && gbtrf && gbtrs;
    // The systems of one integrator are solved one after another: one thread,
    // unless the environment asks OpenBLAS for more.
    using SetThreads = void (*)(int);
    auto set_threads = reinterpret_cast<SetThreads>(dlsym(library, "openblas_set_num_threads"));
    if (ok && set_threads && !std::getenv("OPENBLAS_NUM_THREADS")) set_threads(1);
    // The library stays loaded for the process: its functions may be in use
    // by any integrator.
  }
};

const Lapack& lapack() {
  static const Lapack loaded;
  return loaded;
}

// LAPACK's pivots are ints; SUNDIALS' solver content holds N pivots of
// sunindextype, which leaves room for N ints, and nothing but these kernels
// reads them.
static_assert(sizeof(int) <= sizeof(sunindextype), "pivots must fit");
int* int_pivots(sunindextype* pivots) { return reinterpret_cast<int*>(pivots); }

// A recoverable failure for a zero pivot (info > 0), as SUNDIALS' own solvers.
int setup_result(int info, sunindextype& last_flag) {
  last_flag = info;
  if (info > 0) return SUNLS_LUFACT_FAIL;
  return info == 0 ? compat::kSolverSuccess : compat::kSolverPackageFailure;
}

int dense_setup(SUNLinearSolver S, SUNMatrix A) {
  auto* content = static_cast<SUNLinearSolverContent_Dense>(S->content);
  const int n = static_cast<int>(SM_COLUMNS_D(A)), lda = static_cast<int>(SM_ROWS_D(A));
  int info = 0;
  lapack().getrf(&n, &n, SM_DATA_D(A), &lda, int_pivots(content->pivots), &info);
  return setup_result(info, content->last_flag);
}

int dense_solve(SUNLinearSolver S, SUNMatrix A, N_Vector x, N_Vector b, sunrealtype) {
  auto* content = static_cast<SUNLinearSolverContent_Dense>(S->content);
  N_VScale(1.0, b, x);
  const int n = static_cast<int>(SM_COLUMNS_D(A)), lda = static_cast<int>(SM_ROWS_D(A));
  const int one = 1;
  int info = 0;
  lapack().getrs("N", &n, &one, SM_DATA_D(A), &lda, int_pivots(content->pivots),
                 N_VGetArrayPointer(x), &n, &info, 1);
  content->last_flag = info;
  return info == 0 ? compat::kSolverSuccess : compat::kSolverPackageFailure;
}

int band_setup(SUNLinearSolver S, SUNMatrix A) {
  auto* content = static_cast<SUNLinearSolverContent_Band>(S->content);
  if (SM_SUBAND_B(A) < SM_UBAND_B(A) + SM_LBAND_B(A)) {
    content->last_flag = compat::kSolverStorageTooSmall;
    return compat::kSolverStorageTooSmall;
  }
  const int n = static_cast<int>(SM_COLUMNS_B(A));
  const int kl = static_cast<int>(SM_LBAND_B(A)), ku = static_cast<int>(SM_UBAND_B(A));
  const int ldab = static_cast<int>(SM_LDIM_B(A));
  int info = 0;
  lapack().gbtrf(&n, &n, &kl, &ku, SM_DATA_B(A), &ldab, int_pivots(content->pivots), &info);
  return setup_result(info, content->last_flag);
}

int band_solve(SUNLinearSolver S, SUNMatrix A, N_Vector x, N_Vector b, sunrealtype) {
  auto* content = static_cast<SUNLinearSolverContent_Band>(S->content);
  N_VScale(1.0, b, x);
  const int n = static_cast<int>(SM_COLUMNS_B(A));
  const int kl = static_cast<int>(SM_LBAND_B(A)), ku = static_cast<int>(SM_UBAND_B(A));
  const int ldab = static_cast<int>(SM_LDIM_B(A));
  const int one = 1;
  int info = 0;
  lapack().gbtrs("N", &n, &kl, &ku, &one, SM_DATA_B(A), &ldab, int_pivots(content->pivots),
                 N_VGetArrayPointer(x), &n, &info, 1);
  content->last_flag = info;
  return info == 0 ? compat::kSolverSuccess : compat::kSolverPackageFailure;
}

}  // namespace

bool lapack_available() { return lapack().ok; }

const char* lapack_library_name() { return kLibrary; }

void use_lapack_dense_solver_kernels(SUNLinearSolver S) {
  if (!S) return;
  S->ops->setup = dense_setup;
  S->ops->solve = dense_solve;
}

void use_lapack_band_solver_kernels(SUNLinearSolver S) {
  if (!S) return;
  S->ops->setup = band_setup;
  S->ops->solve = band_solve;
}

}  // namespace detail
}  // namespace cvode_classic
