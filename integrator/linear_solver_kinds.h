// One descriptor per linear solver: everything the layer needs to know about
// a solver on SUNDIALS' side, in one place. The attach calls, the statistics
// and the Jacobian-times-vector call read these instead of asking which
// solver they have.
#pragma once

#include <cvodes/cvodes_ls.h>
#include <sundials/sundials_context.h>
#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>
#include <sundials/sundials_nvector.h>

#include "integrator/linear_solver_statistics.h"

namespace cvode_classic {
namespace detail {

// What an attach call gives the constructors; each reads its own.
struct SolverArguments {
  sunindextype N = 0;
  int mupper = 0, mlower = 0;  // band
  bool lapack = false;         // dense and band: LAPACK's kernels
  long nnz = 0;                // KLU
  int pretype = 0;             // Krylov: SUNDIALS' codes from here on
  int gstype = 0;
  int krylov = 0;  // the Krylov dimension
  int maxrs = 0;
};

// The vectors SUNDIALS clones while a solver is attached and first
// initialised, the linear-solver interface's included: `fixed`, plus
// `per_krylov` for each dimension of the Krylov space. A reserve too large is
// given back unused.
struct CloneCount {
  long fixed;
  long per_krylov;
  long of(int krylov) const { return fixed + per_krylov * krylov; }
};

// How the statistics block is filled: getters[i] writes positions->position[i]
// for each counter, work_space the last two positions (LRW, LIW).
struct StatisticsSource {
  static constexpr int max_getters = StatisticsPositions::max_count - 2;
  const StatisticsPositions* positions;
  int (*getters[max_getters])(void* cvode, long* value);
  void (*work_space)(void* cvode, long* lrw, long* liw);
};

struct LinearSolverKind {
  // The classic call, as its lines name it ("CVSpbcg"), and its lines for a
  // null integrator and a failed memory request.
  const char* name;
  const char* null_memory_line;
  const char* no_memory_line;
  // SUNDIALS' objects. The matrix, null for the matrix-free solvers; the
  // solver over it, with y as its template. Both null for the diagonal
  // solver, which is CVODE's own (CVDiag).
  SUNMatrix (*make_matrix)(const SolverArguments& a, SUNContext ctx);
  SUNLinearSolver (*make_solver)(N_Vector y, SUNMatrix A, const SolverArguments& a, SUNContext ctx);
  // Puts the layer's kernels (or LAPACK's) into the new solver and matrix;
  // null where SUNDIALS' own stay.
  void (*use_kernels)(SUNLinearSolver ls, SUNMatrix A, bool lapack);
  CloneCount clones;
  // The trampoline to the classic Jacobian; null for the solvers without a
  // matrix, which never set one. Without a classic Jacobian the solver keeps
  // SUNDIALS' difference quotients.
  CVLsJacFn jacobian;
  // Evaluations of f the linear solver made (difference quotients, the
  // diagonal approximation).
  int (*rhs_evaluations)(void* cvode, long* value);
  StatisticsSource statistics;
  // A preconditioned Krylov solver: the preconditioner callbacks and scratch
  // vectors, Jacobian-times-vector products, the Krylov argument checks.
  bool krylov;
  bool uses_gstype;
  bool uses_maxrs;
};

namespace kinds {
extern const LinearSolverKind dense;
extern const LinearSolverKind band;
extern const LinearSolverKind diag;
extern const LinearSolverKind spgmr;
extern const LinearSolverKind spbcgs;
extern const LinearSolverKind sptfqmr;
extern const LinearSolverKind spfgmr;
extern const LinearSolverKind pcg;
extern const LinearSolverKind klu;
}  // namespace kinds

}  // namespace detail
}  // namespace cvode_classic
