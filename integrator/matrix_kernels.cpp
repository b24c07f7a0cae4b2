// Dense and band LU, solves and matrix operations, step for step as SUNDIALS'
// dense and band packages do them: the same pivot choice, the same multipliers
// (the reciprocal of the pivot, negated in the band case), the same updates
// in the same order. Only the compiler's work differs.
#include "integrator/matrix_kernels.h"
#include "integrator/clone_reserve.h"
#include "integrator/kernel_targets.h"
#include "integrator/sundials_compat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

namespace cvode_classic {
namespace detail {

using Index = sunindextype;

HALVANE_KERNEL Index dense_factor(sunrealtype** a, Index m, Index n, Index* p) {
  for (Index k = 0; k < n; ++k) {
    sunrealtype* col_k = a[k];
    Index l = k;
    for (Index i = k + 1; i < m; ++i) {
      if (std::fabs(col_k[i]) > std::fabs(col_k[l])) l = i;
    }
    p[k] = l;
    if (col_k[l] == 0.0) return k + 1;
    if (l != k) {
      for (Index j = 0; j < n; ++j) std::swap(a[j][l], a[j][k]);
    }
    const sunrealtype mult = 1.0 / col_k[k];
    for (Index i = k + 1; i < m; ++i) col_k[i] *= mult;
    for (Index j = k + 1; j < n; ++j) {
      sunrealtype* col_j = a[j];
      const sunrealtype a_kj = col_j[k];
      if (a_kj != 0.0) {
        for (Index i = k + 1; i < m; ++i) col_j[i] -= a_kj * col_k[i];
      }
    }
  }
  return 0;
}

HALVANE_KERNEL void dense_solve(sunrealtype** a, Index n, const Index* p, sunrealtype* b) {
  for (Index k = 0; k < n; ++k) {
    if (p[k] != k) std::swap(b[k], b[p[k]]);
  }
  for (Index k = 0; k < n - 1; ++k) {
    const sunrealtype* col_k = a[k];
    const sunrealtype bk = b[k];
    for (Index i = k + 1; i < n; ++i) b[i] -= col_k[i] * bk;
  }
  for (Index k = n - 1; k > 0; --k) {
    const sunrealtype* col_k = a[k];
    b[k] /= col_k[k];
    const sunrealtype bk = b[k];
    for (Index i = 0; i < k; ++i) b[i] -= col_k[i] * bk;
  }
  b[0] /= a[0][0];
}

HALVANE_KERNEL Index band_factor(sunrealtype** a, Index n, Index mu, Index ml, Index smu,
                                 Index* p) {
  // The rows above the band that the fill-in may use start at zero.
  const Index fill_rows = smu - mu;
  if (fill_rows > 0) {
    for (Index c = 0; c < n; ++c) std::fill(a[c], a[c] + fill_rows, 0.0);
  }
  for (Index k = 0; k < n - 1; ++k) {
    sunrealtype* col_k = a[k];
    sunrealtype* diag_k = col_k + smu;
    sunrealtype* below_k = diag_k + 1;
    const Index last_row = std::min(n - 1, k + ml);
    const Index rows = last_row - k;  // below the diagonal
    Index l = k;
    sunrealtype max = std::fabs(*diag_k);
    for (Index i = 0; i < rows; ++i) {
      if (std::fabs(below_k[i]) > max) {
        l = k + 1 + i;
        max = std::fabs(below_k[i]);
      }
    }
    p[k] = l;
    const Index storage_l = l - k + smu;
    if (col_k[storage_l] == 0.0) return k + 1;
    const bool swap = l != k;
    if (swap) std::swap(col_k[storage_l], *diag_k);
    const sunrealtype mult = -1.0 / *diag_k;
    for (Index i = 0; i < rows; ++i) below_k[i] *= mult;
    const Index last_col = std::min(k + smu, n - 1);
    for (Index j = k + 1; j <= last_col; ++j) {
      sunrealtype* col_j = a[j];
      const Index sl = l - j + smu;
      const Index sk = k - j + smu;
      const sunrealtype a_kj = col_j[sl];
      if (swap) {
        col_j[sl] = col_j[sk];
        col_j[sk] = a_kj;
      }
      if (a_kj != 0.0) {
        sunrealtype* below_kj = col_j + sk + 1;
        for (Index i = 0; i < rows; ++i) below_kj[i] += a_kj * below_k[i];
      }
    }
  }
  p[n - 1] = n - 1;
  if (a[n - 1][smu] == 0.0) return n;
  return 0;
}

HALVANE_KERNEL void band_solve(sunrealtype** a, Index n, Index mu, Index smu, Index ml,
                               const Index* p, sunrealtype* b) {
  // Row k of U is the row that step k swapped up, which reaches mu columns
  // past its own index and no further than the rows that eliminated into it:
  // so no further than mu plus the longest swap so far past the diagonal.
  Index swap_reach = 0;
  for (Index k = 0; k < n - 1; ++k) {
    const Index l = p[k];
    swap_reach = std::max(swap_reach, l - k);
    const sunrealtype mult = b[l];
    if (l != k) {
      b[l] = b[k];
      b[k] = mult;
    }
    const sunrealtype* diag_k = a[k] + smu;
    const Index last_row = std::min(n - 1, k + ml);
    for (Index i = k + 1; i <= last_row; ++i) b[i] += mult * diag_k[i - k];
  }
  const Index reach = std::min(smu, mu + swap_reach);
  for (Index k = n - 1; k >= 0; --k) {
    const sunrealtype* diag_k = a[k] + smu;
    const Index first_row = std::max<Index>(0, k - reach);
    b[k] /= *diag_k;
    const sunrealtype mult = -b[k];
    for (Index i = first_row; i <= k - 1; ++i) b[i] += mult * diag_k[i - k];
  }
}

namespace {

// Dense: columns of M entries in one block.
int dense_zero(SUNMatrix A) {
  std::fill(SM_DATA_D(A), SM_DATA_D(A) + SM_LDATA_D(A), 0.0);
  return compat::kMatrixSuccess;
}

int dense_copy(SUNMatrix A, SUNMatrix B) {
  if (SM_ROWS_D(A) != SM_ROWS_D(B) || SM_COLUMNS_D(A) != SM_COLUMNS_D(B))
    return compat::kMatrixMismatch;
  std::memcpy(SM_DATA_D(B), SM_DATA_D(A),
              static_cast<std::size_t>(SM_LDATA_D(A)) * sizeof(sunrealtype));
  return compat::kMatrixSuccess;
}

// A <- c A + I: each entry scaled, then 1 added on the diagonal.
HALVANE_KERNEL int dense_scale_add_identity(sunrealtype c, SUNMatrix A) {
  const Index m = SM_ROWS_D(A), n = SM_COLUMNS_D(A);
  for (Index j = 0; j < n; ++j) {
    sunrealtype* col = SM_COLUMN_D(A, j);
    for (Index i = 0; i < m; ++i) col[i] *= c;
    if (j < m) col[j] += 1.0;
  }
  return compat::kMatrixSuccess;
}

SUNMatrix dense_clone(SUNMatrix A) {
  if (SUNMatrix reserved = reserved_matrix_clone(A)) return reserved;
  SUNMatrix B = SUNMatClone_Dense(A);
  if (B) *B->ops = *A->ops;
  return B;
}

// Band: column j's stored rows -smu..ml around its diagonal.
int band_zero(SUNMatrix A) {
  std::fill(SM_DATA_B(A), SM_DATA_B(A) + SM_LDATA_B(A), 0.0);
  return compat::kMatrixSuccess;
}

// B <- A: B zero but for A's band. Where A's band is wider than B's, B must
// grow: SUNDIALS' own copy does that.
int band_copy(SUNMatrix A, SUNMatrix B) {
  if (SM_ROWS_B(A) != SM_ROWS_B(B) || SM_COLUMNS_B(A) != SM_COLUMNS_B(B))
    return compat::kMatrixMismatch;
  const Index mu = SM_UBAND_B(A), ml = SM_LBAND_B(A);
  if (mu > SM_UBAND_B(B) || ml > SM_LBAND_B(B)) return SUNMatCopy_Band(A, B);
  const Index n = SM_COLUMNS_B(B), ldim = SM_LDIM_B(B), smu = SM_SUBAND_B(B);
  const std::size_t band = static_cast<std::size_t>(mu + ml + 1);
  for (Index j = 0; j < n; ++j) {
    sunrealtype* to = SM_COLS_B(B)[j];
    const sunrealtype* from = SM_COLUMN_B(A, j) - mu;
    const Index first = smu - mu;  // where A's band starts in B's column
    std::fill(to, to + first, 0.0);
    std::memcpy(to + first, from, band * sizeof(sunrealtype));
    std::fill(to + first + static_cast<Index>(band), to + ldim, 0.0);
  }
  return compat::kMatrixSuccess;
}

HALVANE_KERNEL int band_scale_add_identity(sunrealtype c, SUNMatrix A) {
  const Index n = SM_COLUMNS_B(A), mu = SM_UBAND_B(A), ml = SM_LBAND_B(A);
  for (Index j = 0; j < n; ++j) {
    sunrealtype* diag = SM_COLUMN_B(A, j);
    for (Index i = -mu; i <= ml; ++i) diag[i] *= c;
    diag[0] += 1.0;
  }
  return compat::kMatrixSuccess;
}

SUNMatrix band_clone(SUNMatrix A) {
  if (SUNMatrix reserved = reserved_matrix_clone(A)) return reserved;
  SUNMatrix B = SUNMatClone_Band(A);
  if (B) *B->ops = *A->ops;
  return B;
}

// Sparse (compressed columns or rows; "inner" is the index within one).
// Zero and copy as SUNDIALS does them; where a copy needs more room than the
// target has, or the identity a new entry, SUNDIALS' own operation grows the
// matrix.
int sparse_zero(SUNMatrix A) {
  const std::size_t nnz = static_cast<std::size_t>(SM_NNZ_S(A));
  std::fill(SM_DATA_S(A), SM_DATA_S(A) + nnz, 0.0);
  std::fill(SM_INDEXVALS_S(A), SM_INDEXVALS_S(A) + nnz, 0);
  std::fill(SM_INDEXPTRS_S(A), SM_INDEXPTRS_S(A) + SM_NP_S(A) + 1, 0);
  return compat::kMatrixSuccess;
}

// B <- A, B's entries past A's zero.
int sparse_copy(SUNMatrix A, SUNMatrix B) {
  if (SUNMatGetID(B) != SUNMATRIX_SPARSE || SM_ROWS_S(A) != SM_ROWS_S(B) ||
      SM_COLUMNS_S(A) != SM_COLUMNS_S(B) || SM_SPARSETYPE_S(A) != SM_SPARSETYPE_S(B))
    return compat::kMatrixMismatch;
  const Index np = SM_NP_S(A);
  const Index used = SM_INDEXPTRS_S(A)[np];
  if (SM_NNZ_S(B) < used) return SUNMatCopy_Sparse(A, B);
  const std::size_t n = static_cast<std::size_t>(used);
  const std::size_t rest = static_cast<std::size_t>(SM_NNZ_S(B) - used);
  std::memcpy(SM_DATA_S(B), SM_DATA_S(A), n * sizeof(sunrealtype));
  std::fill(SM_DATA_S(B) + n, SM_DATA_S(B) + n + rest, 0.0);
  std::memcpy(SM_INDEXVALS_S(B), SM_INDEXVALS_S(A), n * sizeof(Index));
  std::fill(SM_INDEXVALS_S(B) + n, SM_INDEXVALS_S(B) + n + rest, 0);
  std::memcpy(SM_INDEXPTRS_S(B), SM_INDEXPTRS_S(A),
              static_cast<std::size_t>(np + 1) * sizeof(Index));
  return compat::kMatrixSuccess;
}

// A <- c A + I where every one of the first min(M, N) columns (rows) holds
// its diagonal entry, as a Jacobian for CVODE does: each of their entries
// scaled, 1 added to the diagonal in the same expression (the ones beyond
// stay as they are, as in SUNDIALS). A missing diagonal entry needs room:
// SUNDIALS' operation.
HALVANE_KERNEL int sparse_scale_add_identity(sunrealtype c, SUNMatrix A) {
  const Index* ptr = SM_INDEXPTRS_S(A);
  const Index* inner = SM_INDEXVALS_S(A);
  sunrealtype* x = SM_DATA_S(A);
  if (!ptr || !inner || !x) return SUNMatScaleAddI_Sparse(c, A);
  const Index outer = std::min(SM_ROWS_S(A), SM_COLUMNS_S(A));
  for (Index j = 0; j < outer; ++j) {
    Index p = ptr[j];
    while (p < ptr[j + 1] && inner[p] != j) ++p;
    if (p == ptr[j + 1]) return SUNMatScaleAddI_Sparse(c, A);
  }
  for (Index j = 0; j < outer; ++j) {
    for (Index p = ptr[j]; p < ptr[j + 1]; ++p) x[p] = inner[p] == j ? 1.0 + c * x[p] : c * x[p];
  }
  return compat::kMatrixSuccess;
}

SUNMatrix sparse_clone(SUNMatrix A) {
  if (SUNMatrix reserved = reserved_matrix_clone(A)) return reserved;
  SUNMatrix B = SUNMatClone_Sparse(A);
  if (B) *B->ops = *A->ops;
  return B;
}

// The direct solvers: SUNDIALS' content, the layer's arithmetic. A singular
// matrix gives what SUNDIALS gives: the last flag k + 1 and a recoverable
// failure, so that CVODE retries with a new Jacobian or a smaller step.
int dense_setup(SUNLinearSolver S, SUNMatrix A) {
  auto* content = static_cast<SUNLinearSolverContent_Dense>(S->content);
  if (!A || SUNMatGetID(A) != SUNMATRIX_DENSE || SM_ROWS_D(A) != SM_COLUMNS_D(A)) {
    content->last_flag = compat::kSolverIllInput;
    return compat::kSolverIllInput;
  }
  content->last_flag = dense_factor(SM_COLS_D(A), SM_ROWS_D(A), SM_COLUMNS_D(A), content->pivots);
  return content->last_flag > 0 ? SUNLS_LUFACT_FAIL : compat::kSolverSuccess;
}

int dense_solve_op(SUNLinearSolver S, SUNMatrix A, N_Vector x, N_Vector b, sunrealtype) {
  auto* content = static_cast<SUNLinearSolverContent_Dense>(S->content);
  N_VScale(1.0, b, x);
  sunrealtype* xd = N_VGetArrayPointer(x);
  if (!xd) {
    content->last_flag = compat::kSolverMemoryFailure;
    return compat::kSolverMemoryFailure;
  }
  dense_solve(SM_COLS_D(A), SM_ROWS_D(A), content->pivots, xd);
  content->last_flag = compat::kSolverSuccess;
  return compat::kSolverSuccess;
}

int band_setup(SUNLinearSolver S, SUNMatrix A) {
  auto* content = static_cast<SUNLinearSolverContent_Band>(S->content);
  if (!A || SUNMatGetID(A) != SUNMATRIX_BAND || SM_ROWS_B(A) != SM_COLUMNS_B(A)) {
    content->last_flag = compat::kSolverIllInput;
    return compat::kSolverIllInput;
  }
  // The storage must leave room for the fill-in.
  if (SM_SUBAND_B(A) < std::min(SM_ROWS_B(A) - 1, SM_LBAND_B(A) + SM_UBAND_B(A))) {
    content->last_flag = compat::kSolverStorageTooSmall;
    return compat::kSolverStorageTooSmall;
  }
  content->last_flag = band_factor(SM_COLS_B(A), SM_COLUMNS_B(A), SM_UBAND_B(A), SM_LBAND_B(A),
                                   SM_SUBAND_B(A), content->pivots);
  return content->last_flag > 0 ? SUNLS_LUFACT_FAIL : compat::kSolverSuccess;
}

int band_solve_op(SUNLinearSolver S, SUNMatrix A, N_Vector x, N_Vector b, sunrealtype) {
  auto* content = static_cast<SUNLinearSolverContent_Band>(S->content);
  N_VScale(1.0, b, x);
  sunrealtype* xd = N_VGetArrayPointer(x);
  if (!xd) {
    content->last_flag = compat::kSolverMemoryFailure;
    return compat::kSolverMemoryFailure;
  }
  band_solve(SM_COLS_B(A), SM_COLUMNS_B(A), SM_UBAND_B(A), SM_SUBAND_B(A), SM_LBAND_B(A),
             content->pivots, xd);
  content->last_flag = compat::kSolverSuccess;
  return compat::kSolverSuccess;
}

}  // namespace

void use_layer_matrix_kernels(SUNMatrix A) {
  if (!A) return;
  if (SUNMatGetID(A) == SUNMATRIX_DENSE) {
    A->ops->zero = dense_zero;
    A->ops->copy = dense_copy;
    A->ops->scaleaddi = dense_scale_add_identity;
    A->ops->clone = dense_clone;
  } else if (SUNMatGetID(A) == SUNMATRIX_BAND) {
    A->ops->zero = band_zero;
    A->ops->copy = band_copy;
    A->ops->scaleaddi = band_scale_add_identity;
    A->ops->clone = band_clone;
  } else if (SUNMatGetID(A) == SUNMATRIX_SPARSE) {
    A->ops->zero = sparse_zero;
    A->ops->copy = sparse_copy;
    A->ops->scaleaddi = sparse_scale_add_identity;
    A->ops->clone = sparse_clone;
  }
}

void use_layer_dense_solver_kernels(SUNLinearSolver S) {
  if (!S) return;
  S->ops->setup = dense_setup;
  S->ops->solve = dense_solve_op;
}

void use_layer_band_solver_kernels(SUNLinearSolver S) {
  if (!S) return;
  S->ops->setup = band_setup;
  S->ops->solve = band_solve_op;
}

}  // namespace detail
}  // namespace cvode_classic
