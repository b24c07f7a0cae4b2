// The layer's dense, band and sparse kernels against SUNDIALS' own: the same
// factors, pivots, solutions, failures and matrix contents, to the bit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_band.h>
#include <sundials/sundials_context.h>
#include <sundials/sundials_dense.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "integrator/matrix_kernels.h"
#include "integrator/sundials_compat.h"
#include "support/direct_sundials.h"

namespace {

namespace d = cvode_classic::detail;

class Context {
 public:
  Context() : ctx_(direct_sundials::make_context()) {}
  ~Context() { SUNContext_Free(&ctx_); }
  SUNContext get() const { return ctx_; }

 private:
  SUNContext ctx_ = nullptr;
};

SUNContext ctx() {
  static Context context;
  return context.get();
}

// Entry (i, j) of a case's matrix, row by row.
struct MatrixCase {
  std::string name;
  sunindextype n, mu, ml;  // mu = ml = n - 1 for the dense runs
  std::vector<double> rows;
};

// Within the band only; entries outside it are ignored by the band runs.
// A larger band than the fixtures above, entries from a fixed recurrence;
// zeroing row `zero_row` (none when negative) makes it singular mid-way.
MatrixCase generated(const char* name, sunindextype n, sunindextype mu, sunindextype ml,
                     sunindextype zero_row) {
  MatrixCase c{name, n, mu, ml, std::vector<double>(n * n, 0.0)};
  unsigned long state = 12345;
  for (sunindextype i = 0; i < n; ++i)
    for (sunindextype j = 0; j < n; ++j) {
      state = state * 6364136223846793005ul + 1442695040888963407ul;
      const double r = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
      if (j - i <= mu && i - j <= ml && i != zero_row) c.rows[i * n + j] = r;
    }
  return c;
}

std::vector<MatrixCase> cases() {
  return {
      generated("GeneratedWide", 40, 12, 9, -1),
      generated("GeneratedNarrowLong", 70, 2, 3, -1),
      generated("GeneratedFullBand", 25, 24, 24, -1),
      generated("GeneratedSingularMidway", 40, 6, 11, 23),
      {"LengthOne", 1, 0, 0, {-3.0}},
      {"LengthOneSingular", 1, 0, 0, {0.0}},
      {"Diagonal", 3, 0, 0, {2.0, 0, 0, 0, -0.5, 0, 0, 0, 1e-300}},
      {"DiagonalSingular", 3, 0, 0, {2.0, 0, 0, 0, 0.0, 0, 0, 0, 4.0}},
      {"PivotSwap", 3, 2, 2, {1e-8, 1.0, 2.0, 3.0, -1.0, 0.5, 0.25, 7.0, -2.0}},
      {"SingularAfterSwap", 3, 2, 2, {1.0, 2.0, 3.0, 2.0, 4.0, 6.0, 0.5, 1.0, 1.5}},
      {"Tridiagonal", 5, 1, 1, {0.1, 3, 0, 0, 0,   -2,    0.2, 1, 0, 0, 0, 1.0 / 3, 4,
                                2,   0, 0, 0, 0.7, -1e-3, 5,   0, 0, 0, 9, 0.3}},
      {"UnequalBands", 5, 2, 1, {1,  2, 3, 0, 0, 4, -5,  6, 7, 0, 0, 8, 1e-9,
                                 -9, 1, 0, 0, 2, 3, 0.5, 0, 0, 0, 6, -7}},
      {"LowerOnly", 4, 0, 3, {1e-3, 0, 0, 0, 1, 2, 0, 0, -3, 1, 0.1, 0, 5, 6, 7, 8}},
      {"UpperOnly", 4, 3, 0, {0.5, 1, 2, 3, 0, -1, 1.0 / 7, 2, 0, 0, 3, 1e10, 0, 0, 0, -4}},
  };
}

bool in_band(const MatrixCase& c, sunindextype i, sunindextype j) {
  return j - i <= c.mu && i - j <= c.ml;
}

SUNMatrix dense(const MatrixCase& c) {
  SUNMatrix A = SUNDenseMatrix(c.n, c.n, ctx());
  for (sunindextype i = 0; i < c.n; ++i)
    for (sunindextype j = 0; j < c.n; ++j) SM_ELEMENT_D(A, i, j) = c.rows[i * c.n + j];
  return A;
}

SUNMatrix band(const MatrixCase& c) {
  SUNMatrix A = SUNBandMatrix(c.n, c.mu, c.ml, ctx());
  for (sunindextype i = 0; i < c.n; ++i)
    for (sunindextype j = 0; j < c.n; ++j)
      if (in_band(c, i, j)) SM_ELEMENT_B(A, i, j) = c.rows[i * c.n + j];
  return A;
}

std::vector<double> rhs(sunindextype n) {
  std::vector<double> b(n);
  for (sunindextype i = 0; i < n; ++i) b[i] = 1.0 / (i + 3.0) - 0.25 * i;
  return b;
}

bool same_bits(const double* a, const double* b, sunindextype n) {
  return std::memcmp(a, b, n * sizeof(double)) == 0;
}

TEST(MatrixKernels, DenseFactorAndSolveGiveSundialsBits) {
  for (const MatrixCase& c : cases()) {
    SCOPED_TRACE(c.name);
    SUNMatrix A = dense(c), B = dense(c);
    std::vector<sunindextype> pa(c.n, -1), pb(c.n, -1);
    const sunindextype fa = d::dense_factor(SM_COLS_D(A), c.n, c.n, pa.data());
    const sunindextype fb = SUNDlsMat_denseGETRF(SM_COLS_D(B), c.n, c.n, pb.data());
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(pa, pb);
    EXPECT_TRUE(same_bits(SM_DATA_D(A), SM_DATA_D(B), SM_LDATA_D(A)));
    if (fa == 0) {
      std::vector<double> xa = rhs(c.n), xb = rhs(c.n);
      d::dense_solve(SM_COLS_D(A), c.n, pa.data(), xa.data());
      SUNDlsMat_denseGETRS(SM_COLS_D(B), c.n, pb.data(), xb.data());
      EXPECT_TRUE(same_bits(xa.data(), xb.data(), c.n));
    }
    SUNMatDestroy(A);
    SUNMatDestroy(B);
  }
}

TEST(MatrixKernels, BandFactorAndSolveGiveSundialsBits) {
  for (const MatrixCase& c : cases()) {
    SCOPED_TRACE(c.name);
    SUNMatrix A = band(c), B = band(c);
    // Whatever the fill-in rows held before, the factorisation starts them at zero.
    std::fill(SM_COLS_B(A)[0], SM_COLS_B(A)[0] + SM_SUBAND_B(A) - c.mu, 5.0);
    std::vector<sunindextype> pa(c.n, -1), pb(c.n, -1);
    const sunindextype smu = SM_SUBAND_B(A);
    const sunindextype fa = d::band_factor(SM_COLS_B(A), c.n, c.mu, c.ml, smu, pa.data());
    const sunindextype fb = SUNDlsMat_bandGBTRF(SM_COLS_B(B), c.n, c.mu, c.ml, smu, pb.data());
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(pa, pb);
    EXPECT_TRUE(same_bits(SM_DATA_B(A), SM_DATA_B(B), SM_LDATA_B(A)));
    if (fa == 0) {
      std::vector<double> xa = rhs(c.n), xb = rhs(c.n);
      d::band_solve(SM_COLS_B(A), c.n, c.mu, smu, c.ml, pa.data(), xa.data());
      SUNDlsMat_bandGBTRS(SM_COLS_B(B), c.n, smu, c.ml, pb.data(), xb.data());
      EXPECT_TRUE(same_bits(xa.data(), xb.data(), c.n));
    }
    SUNMatDestroy(A);
    SUNMatDestroy(B);
  }
}

// A matrix whose diagonal outweighs the rest of its row needs no row swap,
// so its factors reach only mu above the diagonal: the solve must not read
// the storage's fill rows beyond (NaN here) and still give SUNDIALS' bits.
TEST(MatrixKernels, BandSolveStopsWhereTheFactorsStop) {
  struct Shape {
    const char* name;
    sunindextype n, mu, ml;
  };
  for (const Shape& shape : {Shape{"Tridiagonal", 30, 1, 1}, Shape{"WideLower", 40, 2, 9},
                             Shape{"WideUpper", 40, 9, 2}, Shape{"NoUpper", 20, 0, 4}}) {
    SCOPED_TRACE(shape.name);
    MatrixCase c = generated(shape.name, shape.n, shape.mu, shape.ml, -1);
    for (sunindextype i = 0; i < c.n; ++i) c.rows[i * c.n + i] = 2.0 * (shape.mu + shape.ml + 1);
    SUNMatrix A = band(c), B = band(c);
    const sunindextype smu = SM_SUBAND_B(A);
    std::vector<sunindextype> pa(c.n), pb(c.n);
    ASSERT_EQ(d::band_factor(SM_COLS_B(A), c.n, c.mu, c.ml, smu, pa.data()), 0);
    ASSERT_EQ(SUNDlsMat_bandGBTRF(SM_COLS_B(B), c.n, c.mu, c.ml, smu, pb.data()), 0);
    for (sunindextype k = 0; k < c.n; ++k) ASSERT_EQ(pa[k], k);
    for (sunindextype j = 0; j < c.n; ++j)
      std::fill(SM_COLS_B(A)[j], SM_COLS_B(A)[j] + (smu - c.mu), std::nan(""));
    std::vector<double> xa = rhs(c.n), xb = rhs(c.n);
    d::band_solve(SM_COLS_B(A), c.n, c.mu, smu, c.ml, pa.data(), xa.data());
    SUNDlsMat_bandGBTRS(SM_COLS_B(B), c.n, smu, c.ml, pb.data(), xb.data());
    EXPECT_TRUE(same_bits(xa.data(), xb.data(), c.n));
    SUNMatDestroy(A);
    SUNMatDestroy(B);
  }
}

// Zero, copy into a clone, scale and add the identity, as CVODE applies them
// between Jacobians, on a matrix with the layer's kernels and on SUNDIALS' own.
void matrix_operations(SUNMatrix J, SUNMatrix (*fill)(const MatrixCase&), const MatrixCase& c,
                       std::vector<double>& out) {
  SUNMatrix saved = SUNMatClone(J);
  SUNMatrix filled = fill(c);
  ASSERT_EQ(SUNMatCopy(filled, J), d::compat::kMatrixSuccess);
  ASSERT_EQ(SUNMatCopy(J, saved), d::compat::kMatrixSuccess);
  ASSERT_EQ(SUNMatScaleAddI(-0.37, J), d::compat::kMatrixSuccess);
  ASSERT_EQ(SUNMatCopy(saved, J), d::compat::kMatrixSuccess);
  ASSERT_EQ(SUNMatScaleAddI(-1e-3, J), d::compat::kMatrixSuccess);
  const bool is_band = SUNMatGetID(J) == SUNMATRIX_BAND;
  const double* data = is_band ? SM_DATA_B(J) : SM_DATA_D(J);
  const sunindextype length = is_band ? SM_LDATA_B(J) : SM_LDATA_D(J);
  out.assign(data, data + length);
  ASSERT_EQ(SUNMatZero(saved), d::compat::kMatrixSuccess);
  const double* zeros = is_band ? SM_DATA_B(saved) : SM_DATA_D(saved);
  out.insert(out.end(), zeros, zeros + length);
  SUNMatDestroy(filled);
  SUNMatDestroy(saved);
}

TEST(MatrixKernels, MatrixOperationsGiveSundialsBits) {
  for (const MatrixCase& c : cases()) {
    SCOPED_TRACE(c.name);
    for (auto fill : {dense, band}) {
      SUNMatrix layer = fill(c), sundials = fill(c);
      d::use_layer_matrix_kernels(layer);
      EXPECT_NE(layer->ops->scaleaddi, sundials->ops->scaleaddi);
      std::vector<double> a, b;
      matrix_operations(layer, fill, c, a);
      matrix_operations(sundials, fill, c, b);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_TRUE(same_bits(a.data(), b.data(), static_cast<sunindextype>(a.size())));
      SUNMatDestroy(layer);
      SUNMatDestroy(sundials);
    }
  }
}

// A sparse matrix of a case: its entries within the band, in compressed rows
// or columns; without entry (drop, drop) when drop is not negative, and with
// room for `spare` more entries.
SUNMatrix sparse(const MatrixCase& c, int type, sunindextype drop, sunindextype spare) {
  std::vector<sunindextype> ptr{0}, inner;
  std::vector<double> values;
  for (sunindextype o = 0; o < c.n; ++o) {
    for (sunindextype i = 0; i < c.n; ++i) {
      const sunindextype row = type == CSR_MAT ? o : i, col = type == CSR_MAT ? i : o;
      if (!in_band(c, row, col) || (row == drop && col == drop)) continue;
      inner.push_back(i);
      values.push_back(c.rows[row * c.n + col]);
    }
    ptr.push_back(static_cast<sunindextype>(inner.size()));
  }
  SUNMatrix A =
      SUNSparseMatrix(c.n, c.n, static_cast<sunindextype>(inner.size()) + spare, type, ctx());
  std::copy(ptr.begin(), ptr.end(), SM_INDEXPTRS_S(A));
  std::copy(inner.begin(), inner.end(), SM_INDEXVALS_S(A));
  std::copy(values.begin(), values.end(), SM_DATA_S(A));
  return A;
}

// Everything a sparse matrix holds, its unused room included.
std::vector<double> sparse_contents(SUNMatrix A) {
  std::vector<double> out{static_cast<double>(SM_NNZ_S(A))};
  out.insert(out.end(), SM_DATA_S(A), SM_DATA_S(A) + SM_NNZ_S(A));
  out.insert(out.end(), SM_INDEXVALS_S(A), SM_INDEXVALS_S(A) + SM_NNZ_S(A));
  out.insert(out.end(), SM_INDEXPTRS_S(A), SM_INDEXPTRS_S(A) + SM_NP_S(A) + 1);
  return out;
}

// The operations of matrix_operations on sparse matrices: a copy into a clone
// (whose room is the original's) and back, two scale-add-identities, a zero;
// where the diagonal has a gap, the identity must grow the matrix, into its
// spare room or beyond it.
TEST(MatrixKernels, SparseOperationsGiveSundialsContents) {
  struct Layout {
    const char* name;
    int type;
    sunindextype drop, spare;
  };
  const MatrixCase c = generated("Sparse", 12, 2, 3, -1);
  for (const Layout& layout :
       {Layout{"FullDiagonalColumns", CSC_MAT, -1, 0}, Layout{"FullDiagonalRows", CSR_MAT, -1, 3},
        Layout{"GapWithRoom", CSC_MAT, 5, 2}, Layout{"GapWithoutRoom", CSR_MAT, 5, 0}}) {
    SCOPED_TRACE(layout.name);
    std::vector<double> results[2];
    for (int side = 0; side < 2; ++side) {
      SUNMatrix J = sparse(c, layout.type, layout.drop, layout.spare);
      if (side == 0) d::use_layer_matrix_kernels(J);
      SUNMatrix saved = SUNMatClone(J);
      SUNMatrix filled = sparse(c, layout.type, layout.drop, layout.spare);
      ASSERT_EQ(SUNMatCopy(filled, J), d::compat::kMatrixSuccess);
      ASSERT_EQ(SUNMatCopy(J, saved), d::compat::kMatrixSuccess);
      ASSERT_EQ(SUNMatScaleAddI(-0.37, J), d::compat::kMatrixSuccess);
      ASSERT_EQ(SUNMatCopy(saved, J), d::compat::kMatrixSuccess);
      ASSERT_EQ(SUNMatScaleAddI(-1e-3, J), d::compat::kMatrixSuccess);
      results[side] = sparse_contents(J);
      // A copy of the grown matrix into the smaller clone, then a zero.
      ASSERT_EQ(SUNMatCopy(J, saved), d::compat::kMatrixSuccess);
      const std::vector<double> copied = sparse_contents(saved);
      results[side].insert(results[side].end(), copied.begin(), copied.end());
      ASSERT_EQ(SUNMatZero(J), d::compat::kMatrixSuccess);
      const std::vector<double> zeros = sparse_contents(J);
      results[side].insert(results[side].end(), zeros.begin(), zeros.end());
      for (SUNMatrix M : {J, saved, filled}) SUNMatDestroy(M);
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_TRUE(same_bits(results[0].data(), results[1].data(),
                          static_cast<sunindextype>(results[0].size())));
  }
}

// Through the solver objects: the same results, last flags and solutions.
TEST(MatrixKernels, DirectSolversGiveSundialsResults) {
  for (const MatrixCase& c : cases()) {
    SCOPED_TRACE(c.name);
    struct Kind {
      SUNMatrix (*fill)(const MatrixCase&);
      SUNLinearSolver (*make)(N_Vector, SUNMatrix, SUNContext);
      void (*use)(SUNLinearSolver);
    };
    for (const Kind& k : {Kind{dense, SUNLinSol_Dense, d::use_layer_dense_solver_kernels},
                          Kind{band, SUNLinSol_Band, d::use_layer_band_solver_kernels}}) {
      N_Vector b = N_VNew_Serial(c.n, ctx());
      N_Vector xa = N_VClone(b), xb = N_VClone(b);
      const std::vector<double> values = rhs(c.n);
      std::copy(values.begin(), values.end(), N_VGetArrayPointer(b));
      SUNMatrix A = k.fill(c), B = k.fill(c);
      SUNLinearSolver la = k.make(b, A, ctx()), lb = k.make(b, B, ctx());
      k.use(la);
      const int sa = SUNLinSolSetup(la, A), sb = SUNLinSolSetup(lb, B);
      EXPECT_EQ(sa, sb);
      EXPECT_EQ(SUNLinSolLastFlag(la), SUNLinSolLastFlag(lb));
      long rw[2], iw[2];
      SUNLinSolSpace(la, &rw[0], &iw[0]);
      SUNLinSolSpace(lb, &rw[1], &iw[1]);
      EXPECT_EQ(rw[0], rw[1]);
      EXPECT_EQ(iw[0], iw[1]);
      if (sb == d::compat::kSolverSuccess) {
        EXPECT_EQ(SUNLinSolSolve(la, A, xa, b, 0.0), SUNLinSolSolve(lb, B, xb, b, 0.0));
        EXPECT_TRUE(same_bits(N_VGetArrayPointer(xa), N_VGetArrayPointer(xb), c.n));
      }
      SUNLinSolFree(la);
      SUNLinSolFree(lb);
      SUNMatDestroy(A);
      SUNMatDestroy(B);
      for (N_Vector v : {b, xa, xb}) N_VDestroy(v);
    }
  }
}

TEST(MatrixKernels, SingularMatricesFailAsInSundials) {
  // A zero column: SUNDIALS reports the step as a recoverable failure.
  const MatrixCase c{"ZeroColumn", 3, 2, 2, {1, 0, 2, 3, 0, 4, 5, 0, 6}};
  SUNMatrix A = dense(c);
  N_Vector y = N_VNew_Serial(3, ctx());
  SUNLinearSolver S = SUNLinSol_Dense(y, A, ctx());
  d::use_layer_dense_solver_kernels(S);
  EXPECT_EQ(SUNLinSolSetup(S, A), SUNLS_LUFACT_FAIL);
  EXPECT_EQ(SUNLinSolLastFlag(S), 2);
  SUNLinSolFree(S);
  SUNMatDestroy(A);
  N_VDestroy(y);
}

}  // namespace
