// Events that change the state, on the solver behind "ODESolver": the same
// object as its CvodePort, reached by narrowing that port to this interface.
// After a solve stopped at a root (or anywhere else) the driver hands the
// state to go on from, and may change the problem's parameters first, with
// no new setup.
#pragma once

#include "neo/Port.h"

class NEO_API CvodeEventPort : public virtual neo::cca::Port {
 public:
  virtual ~CvodeEventPort();
  // Which crossings of each root function stop a solve: 1 only where it
  // rises, -1 only where it falls, 0 both. `length` entries, copied, for the
  // integrator set up now and every later setup; length 0 means both for
  // every function again. 0; -1 after one line on standard error for a
  // negative length, a null array with a positive length, a value other than
  // -1, 0 and 1, or, while set up with root functions, a length other than
  // their number (nothing is changed then). A later setup whose root
  // functions number other than `length` refuses with one line.
  virtual int set_root_directions(const int* directions, int length) = 0;
  // Once set up: the integration starts again at t, on the integrator's own
  // axis as get_t gives it, from y (N values, this rank's share; copied),
  // with the configuration of the setup: as if setup had been called with y
  // and "t0" = t, without acquiring the problem ports again. f is evaluated
  // once at (t, y). The statistics in the store count from here, as after a
  // setup; the final statistics of free are those since the last restart. A
  // root function that y leaves at exactly zero does not stop the next solve
  // there. get_t and get_result give t and y until the next solve. Returns
  // the integrator's result: 0; -1 without an integrator (its line on
  // standard output); -2 for a t or value of y that is not a finite number
  // (a line on the error file, the integrator unchanged); -1 too, with one
  // line on standard error and nothing changed, when the setup integrates
  // sensitivities or keeps checkpoints; -9 when the component is unusable,
  // as for solve.
  virtual int restart(double t, double* y) = 0;
};
