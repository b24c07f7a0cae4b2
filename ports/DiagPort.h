// Problem port of the diagonal linear solver: the right-hand side only.
#pragma once

#include "neo/Port.h"
#include "ports/cca_vec.h"

class NEO_API DiagPort : public virtual neo::cca::Port {
 public:
  virtual ~DiagPort();
  // Writes f(t, y) into ydot.
  virtual void f_diag(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) = 0;
};
