// Optional problem port of root finding: functions g_i(t, y), i = 0..nrtfn-1,
// whose sign changes stop the integration. Used as "RootFunctions" once the
// driver has turned root finding on.
#pragma once

#include "neo/Port.h"
#include "ports/cca_vec.h"

class NEO_API RootPort : public virtual neo::cca::Port {
 public:
  virtual ~RootPort();
  // The number of root functions; asked once by every setup.
  virtual int nrtfn() = 0;
  // Writes g_i(t, y) into gout (length nrtfn). 0 on success; anything else
  // stops the integration with a failure. t is in the caller's time (with a
  // window, plus its t_start), as for f; f_data is the f_data given to setup.
  // A root's get_t, like every get_t, is on the integrator's own axis.
  virtual int g(int N, double t, cca_vec* y, cca_vec* gout, void* f_data) = 0;
};
