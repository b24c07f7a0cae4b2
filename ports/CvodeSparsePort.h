// The sparse direct solver (KLU) of the solver behind "ODESolver": the same
// object as its CvodePort, reached by narrowing that port to this interface.
#pragma once

#include "neo/Port.h"

class NEO_API CvodeSparsePort : public virtual neo::cca::Port {
 public:
  virtual ~CvodeSparsePort();
  // Declares the uses port "Sparse" of type "SparsePort", which "LinearSolver"
  // "KLU" acquires at setup (setup refuses KLU before this call). Returns 0.
  virtual int use_sparse_jacobian() = 0;
};
