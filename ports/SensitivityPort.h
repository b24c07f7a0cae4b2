// Optional problem port of forward sensitivities: the parameters p_j,
// j = 0..num_params()-1, that f reads, and optionally the sensitivity
// right-hand sides. Used as "Sensitivities" once the driver has turned
// sensitivities on; the driver may choose Ns of the parameters (all of them
// by default), and sensitivity i then belongs to parameter plist[i].
#pragma once

#include "neo/Port.h"
#include "ports/cca_vec.h"

class NEO_API SensitivityPort : public virtual neo::cca::Port {
 public:
  virtual ~SensitivityPort();
  // The number of parameters, at least 1; asked once by every setup.
  virtual int num_params() = 0;
  // The name of parameter j (for outputs and for drivers that choose
  // parameters by name); null for j outside 0..num_params()-1.
  virtual const char* param_name(int j) = 0;
  // The address of the num_params() parameter values that f reads, in one
  // array that stays valid until free; asked once by every setup. Without
  // sens_rhs the solver forms difference quotients of f by changing these
  // values in place around its calls of f, and restores them.
  virtual double* params() = 0;
  // Each parameter's order of magnitude, num_params() nonzero values for the
  // sensitivities' tolerances and difference quotients, copied at setup; null
  // for 1 each.
  virtual const double* param_scales() = 0;
  // Whether sens_rhs computes the sensitivity right-hand sides; asked once by
  // every setup. False: difference quotients of f.
  virtual bool has_sens_rhs() = 0;
  // For every i: ySdot[i] = (df/dy)(t, y) yS[i] + (df/dp_j)(t, y) with
  // j = plist[i], and ydot = f(t, y). yS and ySdot hold Ns views of N entries
  // each. 0 on success, positive for a recoverable failure, negative for an
  // unrecoverable one. t and f_data as for f.
  virtual int sens_rhs(int N, int Ns, double t, cca_vec* y, cca_vec* ydot, cca_vec** yS,
                       cca_vec** ySdot, const int* plist, void* f_data) = 0;
};
