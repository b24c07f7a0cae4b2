// Root finding on the solver behind "ODESolver": the same object as its
// CvodePort, reached by narrowing that port to this interface.
#pragma once

#include "neo/Port.h"

class NEO_API CvodeRootPort : public virtual neo::cca::Port {
 public:
  virtual ~CvodeRootPort();
  // Turns root finding on for every later setup: sets "RootFinding" to 1 in
  // the store, where 0 turns it off again (the entry counts only after this
  // call). The first call declares the uses port "RootFunctions" of type
  // "RootPort", to which the problem's root functions are then connected.
  // Returns 0.
  virtual int use_root_functions() = 0;
  // After solve returned 2 (a root): for each root function, 1 where it rose
  // through zero, -1 where it fell, 0 where it has no root; all 0 after any
  // other result. The solver's own storage, nrtfn entries, valid until the
  // next setup or free; null and 0 without root functions.
  virtual void get_root_info(int*& values, int& length) = 0;
};
