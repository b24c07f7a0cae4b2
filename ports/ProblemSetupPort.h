// What a driver needs from a problem besides f and its Jacobian: the problem's
// own entries (grid sizes, coefficients), the number of equations they give,
// the Jacobian's half-bandwidths and the initial state. A run file or a
// benchmark grows a grid through configure, and nothing else has to change.
#pragma once

#include <string>

#include "neo/Port.h"

class NEO_API ProblemSetupPort : public virtual neo::cca::Port {
 public:
  virtual ~ProblemSetupPort();
  // One problem entry. 0 when taken; -1 for a key the problem does not know;
  // -2 for a value out of range, or not a whole number where one is needed.
  virtual int configure(const std::string& key, double value) = 0;
  // Number of equations for the entries given so far.
  virtual int N() = 0;
  // 0, with the upper and lower half-bandwidths of df/dy; -1 when df/dy is not banded.
  virtual int half_bandwidths(int& mupper, int& mlower) = 0;
  // Writes N initial values and N absolute tolerances.
  virtual void initial_values(double* y0, double* atol) = 0;
};
