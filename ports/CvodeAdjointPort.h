// Adjoint sensitivities on the solver behind "ODESolver": the same object as
// its CvodePort, reached by narrowing that port to this interface.
#pragma once

#include "neo/Port.h"

class NEO_API CvodeAdjointPort : public virtual neo::cca::Port {
 public:
  virtual ~CvodeAdjointPort();
  // Turns adjoint sensitivities on for every later setup: the forward
  // integration keeps a checkpoint every `steps` steps (at least 1), and the
  // backward one works to reltol and abstol (positive; the gradient's
  // quadratures take part in its error test). The first call declares the
  // uses port "Adjoint" of type "AdjointPort". 0; -1 for another steps or
  // tolerance, after one line on standard error, changing nothing. steps 0
  // turns them off again for later setups.
  virtual int use_adjoint(int steps, double reltol, double abstol) = 0;
  // After the forward solves: integrates the problem's adjoint system from
  // get_t() back to the setup's initial time, with yB at get_t() from
  // yB_final (N values, copied; null for zero). 0, or the integrator's
  // result of a failed backward integration; -1, after one line on standard
  // error, when adjoint sensitivities were not on at setup or yB_final has
  // another length than N. May be repeated with another yB_final. It ends
  // the forward run: get_result and get_sensitivity keep their values at
  // get_t(), but a further solve or D_k needs a new setup first.
  virtual int solve_adjoint(const double* yB_final, int length) = 0;
  // After solve_adjoint returned 0: yB at the initial time (N entries) and
  // the gradient (num_gradients entries), the solver's own storage, valid
  // until the next setup or free; null and 0 before.
  virtual void get_adjoint(double*& values, int& length) = 0;
  virtual void get_gradient(double*& values, int& length) = 0;
};
