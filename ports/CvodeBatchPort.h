// Batches of independent cells on the solver behind "ODESolver": the same
// object as its CvodePort, reached by narrowing that port to this interface.
// Each cell is a system of N equations dy/dt = f(t, y; cell) of its own; one
// advance takes every cell from t to t + dt.
//
// How a driver uses it:
//   auto* batch = dynamic_cast<CvodeBatchPort*>(solver);  // the "ODESolver" port
//   batch->use_batch_problem();   // declares the uses port "BatchProblem"
//   // connect "BatchProblem" to the problem's provided port of type "BatchProblemPort"
//   batch->batch_setup(cells, N, abstol, f_data);    // once
//   for (each time step) {
//     int failed = batch->advance(t, dt, y, results);  // y: cells * N doubles
//     ...
//   }
//   batch->batch_free();
// The store ("get_PropObj") gives "reltol" ("abstol" too without per-equation
// tolerances), "lmm", "iopt" MXSTEP and MAXORD (with "optIn" 1), "LinearSolver" (DENSE, with
// "LinearAlgebra" LAPACK or not, or KLU), "UseDefaultJac" (DENSE: difference quotients instead of
// the problem's Jacobian), "BatchThreads" and "BatchBalance"; batch_setup reads them.
//
// Results do not depend on the number of threads or ranks: each cell is
// integrated by an integrator re-initialised for it, from its own state and
// its own step size of the previous advance.
#pragma once

#include "neo/Port.h"

// What one advance did to one cell.
struct BatchCellResult {
  // 0, or the classic result code of the cell's last attempt (integrator/
  // classic_codes.h: -3 TOO_MUCH_WORK, -4 TOO_MUCH_ACC, -5 ERR_FAILURE,
  // -6 CONV_FAILURE, -7 SETUP_FAILURE, ...). A failed cell's state is left as
  // it was before the advance.
  int result;
  // 1 when the first attempt succeeded; more when the cell was retried.
  int attempts;
  // Of the attempt that counts (the last one): internal steps, evaluations of
  // f (those of difference-quotient Jacobians included), and error-test plus
  // nonlinear-convergence failures.
  long steps;
  long f_evaluations;
  long failures;
  // The step size the cell starts its next advance with.
  double next_step;
};

class NEO_API CvodeBatchPort : public virtual neo::cca::Port {
 public:
  virtual ~CvodeBatchPort();
  // Declares the uses port "BatchProblem" (type "BatchProblemPort"), through
  // which the problem's per-cell right-hand side and Jacobian are reached.
  // Later calls change nothing. Returns 0.
  virtual int use_batch_problem() = 0;
  // Sets the batch up for `cells` cells of N equations each: holds the problem
  // port and makes one integrator per thread. abstol: N absolute tolerances,
  // one per equation and the same for every cell (copied), or null for the
  // store's scalar "abstol". f_data is handed unchanged to every callback. The first advance of
  // each cell is a cold start. 0; -1 after one line on standard error when refused (no problem
  // port, cells or N below 1, a linear solver other than DENSE or KLU, a setting the store
  // rejects); whatever a previous batch held is freed first.
  virtual int batch_setup(int cells, int N, const double* abstol, void* f_data) = 0;
  // Advances every cell from t to t + dt (dt > 0) in place: y holds cells * N
  // values, cell c's at y[c * N .. c * N + N - 1], the caller's storage.
  // results, when not null, receives one entry per cell. Returns how many
  // cells failed (see failed_cells); -1 after one line on standard error when
  // refused (no batch set up, a null y, dt not positive and finite).
  virtual int advance(double t, double dt, double* y, BatchCellResult* results) = 0;
  // The cells that failed in the last advance, rising; the solver's own
  // storage, valid until the next advance, batch_setup or batch_free.
  virtual void failed_cells(const int*& cells, int& count) = 0;
  // The number of threads the batch runs on (1 when the problem declares it
  // cannot be called from several threads); 0 with no batch set up.
  virtual int batch_threads() = 0;
  // Frees the integrators and gives the problem port back. Any number of times.
  virtual void batch_free() = 0;
  // The number the problem sees for the batch's cell 0, for a driver that
  // shares the cells of a larger set out itself (over ranks, say): cell c of
  // the batch (in y, results and failed_cells) is cell first + c to f_cell
  // and the Jacobians. 0 until set; batch_setup and batch_free keep it.
  virtual void set_first_cell(int first) = 0;
};
