// Optional problem port of the Krylov solvers: the problem's own
// Jacobian-times-vector product, in place of the integrator's difference
// quotients. Used as "JacTimes" once the driver has asked for it.
#pragma once

#include "neo/Port.h"
#include "ports/cca_vec.h"

class NEO_API JacTimesPort : public virtual neo::cca::Port {
 public:
  virtual ~JacTimesPort();
  // Writes Jv = (df/dy)(t, y) v; fy is f(t, y), tmp a scratch vector. 0 on
  // success, positive for a recoverable failure, negative for an
  // unrecoverable one.
  virtual int Jtimes(int N, cca_vec* v, cca_vec* Jv, double t, cca_vec* y, cca_vec* fy,
                     void* jac_data, cca_vec* tmp) = 0;
};
