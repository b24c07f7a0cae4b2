// Problem port of the dense linear solver: the right-hand side and a dense Jacobian.
#pragma once

#include "neo/Port.h"
#include "ports/cca_mat.h"
#include "ports/cca_vec.h"

class NEO_API DensePort : public virtual neo::cca::Port {
 public:
  virtual ~DensePort();
  virtual void f_dense(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) = 0;
  // Fills J = df/dy (zero on entry); f_data is the integrator's right-hand-side record.
  virtual void Dense_Jac(int N, cca_mat* J, void* f_data, double t, cca_vec* y, cca_vec* ewt,
                         void* jac_data) = 0;
};
