// Problem port of the sparse direct solver (KLU): the right-hand side, the
// pattern of the Jacobian in compressed-sparse-row form, given once per
// setup, and its values, written at every Jacobian evaluation. There are no
// difference quotients for a sparse Jacobian: the problem must supply it.
#pragma once

#include <sundials/sundials_matrix.h>

#include "neo/Port.h"
#include "ports/cca_vec.h"

class NEO_API SparsePort : public virtual neo::cca::Port {
 public:
  virtual ~SparsePort();
  virtual void f_sparse(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) = 0;
  // How many entries the pattern has (at most N*N); asked once by every setup.
  virtual long Sparse_nnz(int N) = 0;
  // Writes the pattern: row_starts (N + 1 entries: 0, then where each row's
  // entries end) and columns (the column of each entry, rising within a row,
  // each in 0..N-1). The diagonal may be left out where df/dy has none:
  // SUNDIALS adds it when it forms the Newton matrix I - gamma J.
  virtual void Sparse_pattern(int N, long nnz, long* row_starts, long* columns) = 0;
  // Writes the values of J = df/dy(t, y): SUNDIALS' compressed-sparse-row
  // matrix with the pattern already in place and every value zero, entry k of
  // the pattern at SM_DATA_S(J)[k]. fy is f(t, y).
  virtual void Sparse_Jac(int N, SUNMatrix J, double t, cca_vec* y, cca_vec* fy, cca_vec* ewt,
                          void* jac_data) = 0;
};
