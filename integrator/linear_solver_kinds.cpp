// The descriptors of the linear solvers, one table row each.
#include "integrator/linear_solver_kinds.h"

#include <cvodes/cvodes.h>
#include <cvodes/cvodes_diag.h>
#include <cvodes/cvodes_ls.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunlinsol/sunlinsol_pcg.h>
#include <sunlinsol/sunlinsol_spbcgs.h>
#include <sunlinsol/sunlinsol_spfgmr.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunlinsol/sunlinsol_sptfqmr.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "integrator/lapack_kernels.h"
#include "integrator/matrix_kernels.h"
#include "integrator/messages.h"
#include "integrator/sundials_compat.h"
#include "integrator/trampolines.h"

namespace cvode_classic {
namespace detail {
namespace {

// The two vectors the linear-solver interface clones for every solver.
constexpr long kInterfaceClones = 2;

SUNMatrix dense_matrix(const SolverArguments& a, SUNContext ctx) {
  return SUNDenseMatrix(a.N, a.N, ctx);
}

// SUNDIALS' own factorisation needs room for the fill-in only as far as the
// matrix reaches; LAPACK's needs all of it.
SUNMatrix band_matrix(const SolverArguments& a, SUNContext ctx) {
  return a.lapack ? SUNBandMatrixStorage(a.N, a.mupper, a.mlower, a.mupper + a.mlower, ctx)
                  : SUNBandMatrix(a.N, a.mupper, a.mlower, ctx);
}

SUNMatrix sparse_matrix(const SolverArguments& a, SUNContext ctx) {
  return SUNSparseMatrix(a.N, a.N, a.nnz, CSR_MAT, ctx);
}

template <SUNLinearSolver (*Make)(N_Vector, SUNMatrix, SUNContext)>
SUNLinearSolver direct_solver(N_Vector y, SUNMatrix A, const SolverArguments&, SUNContext ctx) {
  return Make(y, A, ctx);
}

void dense_kernels(SUNLinearSolver ls, SUNMatrix A, bool lapack) {
  use_layer_matrix_kernels(A);
  if (lapack) {
    use_lapack_dense_solver_kernels(ls);
  } else {
    use_layer_dense_solver_kernels(ls);
  }
}

void band_kernels(SUNLinearSolver ls, SUNMatrix A, bool lapack) {
  use_layer_matrix_kernels(A);
  if (lapack) {
    use_lapack_band_solver_kernels(ls);
  } else {
    use_layer_band_solver_kernels(ls);
  }
}

// KLU brings its own factorisation: only the matrix takes the layer's kernels.
void sparse_kernels(SUNLinearSolver, SUNMatrix A, bool) { use_layer_matrix_kernels(A); }

SUNLinearSolver spgmr_solver(N_Vector y, SUNMatrix, const SolverArguments& a, SUNContext ctx) {
  SUNLinearSolver ls = SUNLinSol_SPGMR(y, a.pretype, a.krylov, ctx);
  if (ls) SUNLinSol_SPGMRSetGSType(ls, a.gstype);
  return ls;
}

SUNLinearSolver spbcgs_solver(N_Vector y, SUNMatrix, const SolverArguments& a, SUNContext ctx) {
  return SUNLinSol_SPBCGS(y, a.pretype, a.krylov, ctx);
}

SUNLinearSolver sptfqmr_solver(N_Vector y, SUNMatrix, const SolverArguments& a, SUNContext ctx) {
  return SUNLinSol_SPTFQMR(y, a.pretype, a.krylov, ctx);
}

SUNLinearSolver spfgmr_solver(N_Vector y, SUNMatrix, const SolverArguments& a, SUNContext ctx) {
  SUNLinearSolver ls = SUNLinSol_SPFGMR(y, a.pretype, a.krylov, ctx);
  if (ls) {
    SUNLinSol_SPFGMRSetGSType(ls, a.gstype);
    SUNLinSol_SPFGMRSetMaxRestarts(ls, a.maxrs);
  }
  return ls;
}

SUNLinearSolver pcg_solver(N_Vector y, SUNMatrix, const SolverArguments& a, SUNContext ctx) {
  return SUNLinSol_PCG(y, a.pretype, a.krylov, ctx);
}

constexpr StatisticsSource direct_statistics(const StatisticsPositions& positions) {
  return {&positions, {CVodeGetNumJacEvals}, compat::linear_solver_work_space};
}

constexpr StatisticsSource krylov_statistics(const StatisticsPositions& positions) {
  return {
      &positions,
      {CVodeGetNumPrecEvals, CVodeGetNumLinIters, CVodeGetNumPrecSolves, CVodeGetNumLinConvFails},
      compat::linear_solver_work_space};
}

}  // namespace

namespace kinds {

constexpr LinearSolverKind dense = {
    "CVDense",
    messages::kDenseNullMem,
    messages::kDenseNoMemory,
    /*make_matrix=*/dense_matrix,
    /*make_solver=*/direct_solver<SUNLinSol_Dense>,
    /*use_kernels=*/dense_kernels,
    /*clones=*/{kInterfaceClones, 0},
    /*jacobian=*/dense_jacobian_trampoline,
    /*rhs_evaluations=*/CVodeGetNumLinRhsEvals,
    direct_statistics(statistics_positions::dense),
    /*krylov=*/false,
    /*uses_gstype=*/false,
    /*uses_maxrs=*/false,
};

constexpr LinearSolverKind band = {
    "CVBand",
    messages::kBandNullMem,
    messages::kBandNoMemory,
    /*make_matrix=*/band_matrix,
    /*make_solver=*/direct_solver<SUNLinSol_Band>,
    /*use_kernels=*/band_kernels,
    /*clones=*/{kInterfaceClones, 0},
    /*jacobian=*/band_jacobian_trampoline,
    /*rhs_evaluations=*/CVodeGetNumLinRhsEvals,
    direct_statistics(statistics_positions::band),
    /*krylov=*/false,
    /*uses_gstype=*/false,
    /*uses_maxrs=*/false,
};

// CVODE's own diagonal solver clones three vectors and uses no interface.
constexpr LinearSolverKind diag = {
    "CVDiag",
    messages::kDiagNullMem,
    messages::kDiagNoMemory,
    /*make_matrix=*/nullptr,
    /*make_solver=*/nullptr,
    /*use_kernels=*/nullptr,
    /*clones=*/{3, 0},
    /*jacobian=*/nullptr,
    /*rhs_evaluations=*/CVDiagGetNumRhsEvals,
    {&statistics_positions::diag, {}, compat::diag_work_space},
    /*krylov=*/false,
    /*uses_gstype=*/false,
    /*uses_maxrs=*/false,
};

// SPGMR: a basis of krylov + 1 and two more.
constexpr LinearSolverKind spgmr = {
    "CVSpgmr",
    messages::kSpgmrNullMem,
    messages::kSpgmrNoMemory,
    /*make_matrix=*/nullptr,
    /*make_solver=*/spgmr_solver,
    /*use_kernels=*/nullptr,
    /*clones=*/{kInterfaceClones + 2 + 1, 1},
    /*jacobian=*/nullptr,
    /*rhs_evaluations=*/CVodeGetNumLinRhsEvals,
    krylov_statistics(statistics_positions::spgmr),
    /*krylov=*/true,
    /*uses_gstype=*/true,
    /*uses_maxrs=*/false,
};

constexpr LinearSolverKind spbcgs = {
    "CVSpbcg",
    messages::kSpbcgNullMem,
    messages::kSpbcgNoMemory,
    /*make_matrix=*/nullptr,
    /*make_solver=*/spbcgs_solver,
    /*use_kernels=*/nullptr,
    /*clones=*/{kInterfaceClones + 8, 0},
    /*jacobian=*/nullptr,
    /*rhs_evaluations=*/CVodeGetNumLinRhsEvals,
    krylov_statistics(statistics_positions::spbcgs),
    /*krylov=*/true,
    /*uses_gstype=*/false,
    /*uses_maxrs=*/false,
};

constexpr LinearSolverKind sptfqmr = {
    "CVSptfqmr",
    messages::kSptfqmrNullMem,
    messages::kSptfqmrNoMemory,
    /*make_matrix=*/nullptr,
    /*make_solver=*/sptfqmr_solver,
    /*use_kernels=*/nullptr,
    /*clones=*/{kInterfaceClones + 12, 0},
    /*jacobian=*/nullptr,
    /*rhs_evaluations=*/CVodeGetNumLinRhsEvals,
    krylov_statistics(statistics_positions::sptfqmr),
    /*krylov=*/true,
    /*uses_gstype=*/false,
    /*uses_maxrs=*/false,
};

// SPFGMR: two bases of krylov + 1 and four more.
constexpr LinearSolverKind spfgmr = {
    "CVSpfgmr",
    messages::kSpfgmrNullMem,
    messages::kSpfgmrNoMemory,
    /*make_matrix=*/nullptr,
    /*make_solver=*/spfgmr_solver,
    /*use_kernels=*/nullptr,
    /*clones=*/{kInterfaceClones + 2 + 4, 2},
    /*jacobian=*/nullptr,
    /*rhs_evaluations=*/CVodeGetNumLinRhsEvals,
    krylov_statistics(statistics_positions::spfgmr),
    /*krylov=*/true,
    /*uses_gstype=*/true,
    /*uses_maxrs=*/true,
};

constexpr LinearSolverKind pcg = {
    "CVPcg",
    messages::kPcgNullMem,
    messages::kPcgNoMemory,
    /*make_matrix=*/nullptr,
    /*make_solver=*/pcg_solver,
    /*use_kernels=*/nullptr,
    /*clones=*/{kInterfaceClones + 8, 0},
    /*jacobian=*/nullptr,
    /*rhs_evaluations=*/CVodeGetNumLinRhsEvals,
    krylov_statistics(statistics_positions::pcg),
    /*krylov=*/true,
    /*uses_gstype=*/false,
    /*uses_maxrs=*/false,
};

constexpr LinearSolverKind klu = {
    "CVKlu",
    messages::kKluNullMem,
    messages::kKluNoMemory,
    /*make_matrix=*/sparse_matrix,
    /*make_solver=*/direct_solver<SUNLinSol_KLU>,
    /*use_kernels=*/sparse_kernels,
    /*clones=*/{kInterfaceClones, 0},
    /*jacobian=*/sparse_jacobian_trampoline,
    /*rhs_evaluations=*/CVodeGetNumLinRhsEvals,
    direct_statistics(statistics_positions::klu),
    /*krylov=*/false,
    /*uses_gstype=*/false,
    /*uses_maxrs=*/false,
};

}  // namespace kinds
}  // namespace detail
}  // namespace cvode_classic
