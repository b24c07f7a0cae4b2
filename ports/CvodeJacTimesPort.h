// The problem's own Jacobian-times-vector product for the Krylov solvers of
// the solver behind "ODESolver": the same object as its CvodePort, reached by
// narrowing that port to this interface.
#pragma once

#include "neo/Port.h"

class NEO_API CvodeJacTimesPort : public virtual neo::cca::Port {
 public:
  virtual ~CvodeJacTimesPort();
  // Every later setup with a Krylov solver (SPGMR, SPBCGS, SPTFQMR, SPFGMR,
  // PCG) uses the problem's Jtimes: sets "UseJacTimes" to 1 in the store,
  // where 0 turns it off again (the entry counts only after this call). The
  // first call declares the uses port "JacTimes" of type "JacTimesPort".
  // Returns 0.
  virtual int use_jac_times() = 0;
};
