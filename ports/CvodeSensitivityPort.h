// Forward sensitivities on the solver behind "ODESolver": the same object as
// its CvodePort, reached by narrowing that port to this interface.
#pragma once

#include "neo/Port.h"

// The counters of the sensitivity system, by position in
// get_sensitivity_statistics: evaluations of the sensitivity right-hand
// sides, evaluations of f for their difference quotients, their local error
// test failures, the linear-solver setups they caused, their nonlinear
// iterations and convergence failures (the last two 0 under the
// simultaneous corrector, whose iterations count in NNI and NCFN).
inline constexpr const char* kSensitivityStatisticNames[] = {"NFSE",     "NFES", "NETFS",
                                                             "NSETUPSS", "NNIS", "NCFNS"};
inline constexpr int kSensitivityStatistics = 6;

class NEO_API CvodeSensitivityPort : public virtual neo::cca::Port {
 public:
  virtual ~CvodeSensitivityPort();
  // Turns forward sensitivities s_i = dy/dp_i on for every later setup, with
  // the corrector 1 (simultaneous: state and sensitivities in one nonlinear
  // system) or 2 (staggered: the sensitivities after the state), and
  // error_control 1 (the sensitivities take part in the local error test:
  // their accuracy follows the tolerances) or 0 (they do not). The first call
  // declares the uses port "Sensitivities" of type "SensitivityPort", to
  // which the problem's parameters are then connected. 0; -1 for another
  // corrector or error_control, after one line on standard error, changing
  // nothing. corrector 0 turns sensitivities off again for later setups.
  virtual int use_sensitivities(int corrector, int error_control) = 0;
  // The parameters (indices into the problem's) whose sensitivities every
  // later setup computes, in this order (copied); null (the default) for all
  // of them. An index outside the problem's makes setup refuse. 0.
  virtual int set_sensitivity_parameters(const int* indices, int count) = 0;
  // The initial sensitivities of every later setup: Ns * N values, s_i(t0)
  // from values[i * N] on (copied); null (the default) for zero. A length
  // other than Ns * N makes setup refuse.
  virtual int set_initial_sensitivities(const double* values, int length) = 0;
  // The number of sensitivities Ns of the current setup; 0 without them.
  virtual int get_num_sensitivities() = 0;
  // After a solve: s_i at get_t(), the solver's own storage, N entries, valid
  // until the next solve, setup or free; null and 0 without sensitivities,
  // for i outside 0..Ns-1, or before a solve.
  virtual void get_sensitivity(int i, double*& values, int& length) = 0;
  // After a solve: the kSensitivityStatistics counters above, the solver's
  // own storage, valid until the next solve, setup or free; null and 0
  // without sensitivities.
  virtual void get_sensitivity_statistics(long*& values, int& length) = 0;
};
