// One integrator that advances many small independent systems ("cells") one
// after another: made once for N equations, re-initialised for each cell from
// the cell's state and its step size of the previous advance. A batch makes
// one per thread; each has a SUNDIALS context of its own and reports nothing
// (a cell's failure is its result), so that threads share nothing.
//
// A cell's result depends only on its state, its step size, its index and the
// settings: never on the cells advanced before it by the same integrator.
#pragma once

#include <sundials/sundials_context.h>
#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>
#include <sundials/sundials_nvector.h>

namespace cvode_classic {

// The problem's functions for one cell, with the context they were given.
// Results: 0 success, positive recoverable, negative unrecoverable.
struct CellFunctions {
  void* context = nullptr;
  int (*rhs)(void* context, int cell, double t, const double* y, double* ydot) = nullptr;
  // Dense: J column by column (entry (i, j) at J[j * N + i]), zero on entry.
  // Null: difference quotients.
  int (*dense_jac)(void* context, int cell, double t, const double* y, const double* fy,
                   double* J) = nullptr;
  // KLU: the values in the pattern's order, zero on entry.
  int (*sparse_jac)(void* context, int cell, double t, const double* y, const double* fy,
                    double* values) = nullptr;
};

enum class CellSolver { dense, dense_lapack, klu };

struct CellSettings {
  int N = 0;
  int lmm = 1;  // ADAMS 0, BDF 1 (classic_codes.h)
  CellSolver solver = CellSolver::dense;
  double reltol = 0.0;
  double abstol = 0.0;              // used when abstols is null
  const double* abstols = nullptr;  // N per-equation tolerances, copied
  long max_steps = 500;
  int max_order = 0;  // 0: the method's own
  // KLU's pattern (compressed-sparse-row), copied.
  long nnz = 0;
  const long* row_starts = nullptr;
  const long* columns = nullptr;
};

// How a cell is to be attempted: the first step (0: the integrator's
// estimate) and the largest step (0: no limit).
struct CellAttempt {
  double first_step = 0.0;
  double max_step = 0.0;
};

struct CellOutcome {
  int result = 0;  // classic code: 0, or negative (TSTOP_RETURN counts as 0)
  long steps = 0;
  long f_evaluations = 0;
  long jacobian_evaluations = 0;
  long failures = 0;
  double next_step = 0.0;
};

class CellIntegrator {
 public:
  CellIntegrator() = default;
  ~CellIntegrator();
  CellIntegrator(const CellIntegrator&) = delete;
  CellIntegrator& operator=(const CellIntegrator&) = delete;

  // Makes everything for the settings; false when SUNDIALS or memory refuse
  // (what was made is freed).
  bool make(const CellSettings& settings, const CellFunctions& functions);
  // Advances cell `cell` from t to t + dt, reading y (N values) and writing
  // the state reached to out (N values, may not be y); out is unspecified
  // after a failure. No allocation.
  CellOutcome advance(int cell, double t, double dt, const double* y, double* out,
                      const CellAttempt& attempt);

 private:
  static int rhs(double t, N_Vector y, N_Vector ydot, void* self);
  static int dense_jac(double t, N_Vector y, N_Vector fy, SUNMatrix J, void* self, N_Vector,
                       N_Vector, N_Vector);
  static int sparse_jac(double t, N_Vector y, N_Vector fy, SUNMatrix J, void* self, N_Vector,
                        N_Vector, N_Vector);
  void release();

  SUNContext context_ = nullptr;
  void* cvode_ = nullptr;
  // Views: over the cell's y and the caller's out during an advance, over
  // own_ (N values) otherwise.
  double* own_ = nullptr;
  N_Vector start_ = nullptr;
  N_Vector out_ = nullptr;
  N_Vector tolerances_ = nullptr;
  SUNMatrix matrix_ = nullptr;
  SUNLinearSolver solver_ = nullptr;
  CellFunctions functions_;
  int N_ = 0;
  int cell_ = 0;
  // KLU's pattern, put back before every Jacobian call.
  long nnz_ = 0;
  long* row_starts_ = nullptr;
  long* columns_ = nullptr;
};

}  // namespace cvode_classic
