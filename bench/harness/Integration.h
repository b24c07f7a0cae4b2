// What one integration reports, whichever side ran it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// CVODE's counters after the last output; nfe counts every evaluation of f.
struct Counters {
  long nst = 0, nfe = 0, nni = 0, netf = 0;
  long nje = 0;  // Jacobian evaluations (dense, band) or preconditioner setups (SPGMR)
  long nli = 0;  // linear iterations (SPGMR)
};

// Up to this N an observed integration keeps its final state.
constexpr int kFinalStateSize = 100;

struct Integration {
  bool ok = false;
  std::string error;  // why not ok
  Counters counters;
  long rhs_in_solve = 0;  // evaluations of f made inside the integration calls
  long allocations_in_solve = 0;
  long allocations_per_cycle = 0;   // setup, integration calls and free together
  double checksum = 0.0;            // sum of the final state, to see both sides agree
  std::vector<double> final_state;  // the final state itself, for small N only
};

// One side of a comparison: the component or SUNDIALS called directly. An
// integration is begin (setup), one advance per output time, and finish
// (counters, free); the steps let a benchmark interleave the two sides call
// by call. With `observe` the counters and allocations are taken as well;
// without it nothing beyond the integration itself is done (timed runs).
class Side {
 public:
  virtual ~Side() = default;
  virtual const char* name() const = 0;
  virtual size_t outputs() const = 0;
  virtual void begin(bool observe) = 0;
  virtual void advance(size_t output) = 0;
  virtual Integration finish() = 0;

  Integration integrate(bool observe) {
    begin(observe);
    for (size_t k = 0; k < outputs(); ++k) advance(k);
    return finish();
  }
};

}  // namespace bench
