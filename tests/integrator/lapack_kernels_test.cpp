// LAPACK's kernels for the dense and band solvers: the same problems solved
// within their tolerances of the built-in kernels' solutions, the same failure
// for a singular matrix, and the refusals of CVSetDirectKernels.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "error_file.h"
#include "integrator/lapack_kernels.h"
#include "integrator/matrix_kernels.h"
#include "problems.h"
#include "runs.h"
#include "support/direct_sundials.h"

namespace integrator_test {
namespace {

namespace d = cvode_classic::detail;

struct KernelCase {
  std::string name;
  int kernels;
};

// One run of a problem with the given kernels.
struct Problem {
  std::string name;
  std::function<Outcome(int kernels)> run;
  std::vector<double> abstol;
  double reltol;
};

std::vector<double> robertson_touts() { return {0.4, 4.0, 40.0, 400.0, 4e3, 4e4, 4e5}; }
std::vector<double> advection_touts() { return {0.1, 0.3, 0.5, 0.7, 1.0}; }

std::vector<Problem> problems() {
  const Method rm = robertson_method(), am = advection_diffusion_method();
  return {
      {"RobertsonDenseOwnJacobian",
       [rm](int kernels) {
         ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, rm);
         EXPECT_EQ(cc::CVSetDirectKernels(run.mem(), kernels), cc::LIN_SUCCESS);
         EXPECT_EQ(cc::CVDense(run.mem(), classic_dense_jac<robertson_jac>, nullptr),
                   cc::LIN_SUCCESS);
         return run.run(robertson_touts());
       },
       rm.abstol, rm.reltol},
      {"RobertsonDenseDifferenceQuotients",
       [rm](int kernels) {
         ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, rm);
         EXPECT_EQ(cc::CVSetDirectKernels(run.mem(), kernels), cc::LIN_SUCCESS);
         EXPECT_EQ(cc::CVDense(run.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
         return run.run(robertson_touts());
       },
       rm.abstol, rm.reltol},
      {"AdvectionDiffusionBand",
       [am](int kernels) {
         ClassicRun run(classic_rhs<advection_diffusion_rhs>, nullptr, 0.0,
                        advection_diffusion_initial(), am);
         EXPECT_EQ(cc::CVSetDirectKernels(run.mem(), kernels), cc::LIN_SUCCESS);
         EXPECT_EQ(cc::CVBand(run.mem(), kAdvectionMy, kAdvectionMy,
                              classic_band_jac<advection_diffusion_jac>, nullptr),
                   cc::LIN_SUCCESS);
         return run.run(advection_touts());
       },
       am.abstol, am.reltol},
  };
}

TEST(LapackKernels, SolutionsAgreeWithTheBuiltInKernelsWithinTheTolerances) {
  ASSERT_TRUE(d::lapack_available()) << d::lapack_library_name();
  for (const Problem& p : problems()) {
    SCOPED_TRACE(p.name);
    const Outcome builtin = p.run(cc::BUILTIN_KERNELS);
    const Outcome lapack = p.run(cc::LAPACK_KERNELS);
    ASSERT_EQ(builtin.last_result, cc::SUCCESS);
    ASSERT_EQ(lapack.last_result, cc::SUCCESS);
    ASSERT_EQ(lapack.solutions.size(), builtin.solutions.size());
    for (size_t k = 0; k < builtin.solutions.size(); ++k) {
      for (size_t i = 0; i < builtin.solutions[k].size(); ++i) {
        const double a = builtin.solutions[k][i], b = lapack.solutions[k][i];
        const double atol = p.abstol.size() == 1 ? p.abstol[0] : p.abstol[i];
        // The tolerances bound each step's error; over a whole run the error
        // grows to a few times them, in either solution.
        EXPECT_LE(std::fabs(a - b), 10.0 * (p.reltol * std::fabs(a) + atol))
            << "y" << i + 1 << " at output " << k;
      }
    }
  }
}

// A singular matrix fails as it does with SUNDIALS' own kernels: a
// recoverable setup failure, the first zero pivot as the last flag.
TEST(LapackKernels, SingularMatricesFailAsWithTheBuiltInKernels) {
  ASSERT_TRUE(d::lapack_available());
  SUNContext ctx = nullptr;
  ctx = direct_sundials::make_context();
  ASSERT_NE(ctx, nullptr);
  struct Singular {
    const char* name;
    std::vector<double> rows;  // 3 by 3, row by row
  } cases[] = {
      {"ZeroColumn", {1, 0, 2, 3, 0, 4, 5, 0, 6}},
      {"ZeroMatrix", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"DependentRows", {1, 2, 3, 2, 4, 6, 1, 1, 1}},
  };
  for (const Singular& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool band : {false, true}) {
      N_Vector y = N_VNew_Serial(3, ctx);
      int results[2];
      sunindextype flags[2];
      for (int k = 0; k < 2; ++k) {
        SUNMatrix A = band ? SUNBandMatrixStorage(3, 2, 2, 4, ctx) : SUNDenseMatrix(3, 3, ctx);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            if (band)
              SM_ELEMENT_B(A, i, j) = c.rows[i * 3 + j];
            else
              SM_ELEMENT_D(A, i, j) = c.rows[i * 3 + j];
          }
        SUNLinearSolver S = band ? SUNLinSol_Band(y, A, ctx) : SUNLinSol_Dense(y, A, ctx);
        if (k == 0) {
          band ? d::use_layer_band_solver_kernels(S) : d::use_layer_dense_solver_kernels(S);
        } else {
          band ? d::use_lapack_band_solver_kernels(S) : d::use_lapack_dense_solver_kernels(S);
        }
        results[k] = SUNLinSolSetup(S, A);
        flags[k] = SUNLinSolLastFlag(S);
        SUNLinSolFree(S);
        SUNMatDestroy(A);
      }
      EXPECT_EQ(results[0], SUNLS_LUFACT_FAIL) << (band ? "band" : "dense");
      EXPECT_EQ(results[1], results[0]) << (band ? "band" : "dense");
      EXPECT_GT(flags[1], 0);
      N_VDestroy(y);
    }
  }
  SUNContext_Free(&ctx);
}

TEST(LapackKernels, CVSetDirectKernelsRefusesWhatItDoesNotKnow) {
  EXPECT_EQ(cc::CVSetDirectKernels(nullptr, cc::LAPACK_KERNELS), cc::LMEM_FAIL);
  ErrorFile errfp;
  ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                 errfp.get());
  EXPECT_EQ(cc::CVSetDirectKernels(run.mem(), 2), cc::LIN_ILL_INPUT);
  EXPECT_EQ(cc::CVSetDirectKernels(run.mem(), -1), cc::LIN_ILL_INPUT);
  EXPECT_EQ(errfp.contents(),
            "CVSetDirectKernels: kernels must be BUILTIN_KERNELS or LAPACK_KERNELS.\n"
            "CVSetDirectKernels: kernels must be BUILTIN_KERNELS or LAPACK_KERNELS.\n");
}

}  // namespace
}  // namespace integrator_test
