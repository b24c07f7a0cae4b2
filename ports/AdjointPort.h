// Optional problem port of adjoint sensitivities: the adjoint system of a
// functional of the solution and its gradient's integrand. Used as "Adjoint"
// once the driver has turned adjoint sensitivities on.
//
// For G(p) = integral from t0 to T of g(t, y, p) dt: adjoint_rhs gives
// yB' = -(df/dy)^T yB - (dg/dy)^T and gradient_integrand
// qB' = -(dg/dp)^T - (df/dp)^T yB; then dG/dp = qB(t0), with yB(T) = 0. For
// phi(y(T)): the same without g, and yB(T) = (dphi/dy)^T. Where y0 depends on
// p, add yB(t0)^T dy0/dp.
#pragma once

#include "neo/Port.h"
#include "ports/cca_vec.h"

class NEO_API AdjointPort : public virtual neo::cca::Port {
 public:
  virtual ~AdjointPort();
  // The number of the gradient's entries, at least 1; asked by every
  // backward integration.
  virtual int num_gradients() = 0;
  // Writes yBdot = fB(t, y, yB); y is the forward solution at t. 0 on
  // success, positive for a recoverable failure, negative for an
  // unrecoverable one. t and f_data as for f.
  virtual int adjoint_rhs(int N, double t, cca_vec* y, cca_vec* yB, cca_vec* yBdot,
                          void* f_data) = 0;
  // Writes qBdot (Ng entries), the gradient's integrand at (t, y, yB).
  virtual int gradient_integrand(int N, int Ng, double t, cca_vec* y, cca_vec* yB, cca_vec* qBdot,
                                 void* f_data) = 0;
};
