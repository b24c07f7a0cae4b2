// The problem port of a batch of cells (see CvodeBatchPort.h): the
// right-hand side and the Jacobian of each cell, which receive the cell's
// index so that the problem reads its own per-cell data (temperature,
// pressure, rate constants). Provided as "BatchProblem" of type
// "BatchProblemPort".
//
// Threads: unless thread_safe() says 0, the solver calls these functions
// from several threads at once, each call for one cell, never two calls for
// the same cell at the same time. They must then not write shared data. The
// arrays passed belong to the solver and are valid only during the call.
//
// Results of f_cell and the Jacobians: 0 success; positive, a recoverable
// failure (the integrator retries with a smaller step); negative, the cell's
// attempt fails.
#pragma once

#include "neo/Port.h"

class NEO_API BatchProblemPort : public virtual neo::cca::Port {
 public:
  virtual ~BatchProblemPort();
  // 1 when the functions below may be called from several threads at once;
  // 0 makes the batch run on one thread. Asked by every batch_setup.
  virtual int thread_safe() = 0;
  // ydot = f(t, y) of cell `cell` (0 .. cells - 1); y and ydot hold N values.
  virtual int f_cell(int cell, int N, double t, const double* y, double* ydot, void* f_data) = 0;
  // The dense Jacobian df/dy(t, y) of cell `cell`, column by column: entry
  // (i, j) at J[j * N + i], every entry zero on entry. fy is f(t, y). Used by
  // DENSE unless "UseDefaultJac" is set.
  virtual int dense_jac_cell(int cell, int N, double t, const double* y, const double* fy,
                             double* J, void* f_data) = 0;
  // KLU: the number of entries of the Jacobian's pattern, the same for every
  // cell; 0 (the default) when the problem gives no sparse Jacobian, which
  // KLU then refuses. Asked once by batch_setup.
  virtual long sparse_nnz(int N);
  // The pattern in compressed-sparse-row form, as SparsePort::Sparse_pattern.
  virtual void sparse_pattern(int N, long nnz, long* row_starts, long* columns);
  // The values of cell `cell`'s Jacobian in the pattern's order (nnz of them,
  // zero on entry). The default fails (-1).
  virtual int sparse_jac_cell(int cell, int N, double t, const double* y, const double* fy,
                              double* values, void* f_data);
};
