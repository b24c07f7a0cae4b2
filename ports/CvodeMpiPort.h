// Distributed runs of the solver behind "ODESolver": the same object as its
// CvodePort, reached by narrowing that port to this interface.
#pragma once

#include "neo/Port.h"

class NEO_API CvodeMpiPort : public virtual neo::cca::Port {
 public:
  virtual ~CvodeMpiPort();
  // Spreads the state of every later setup over the ranks of the communicator
  // that the uses port "MPIService" (type "MpiServicePort") hands out. "N" is
  // then this rank's number of equations, and the state's length is the sum
  // over the ranks; setup, solve, D_k, get_max and free are collective, and
  // the views, get_result and get_dky show this rank's slice. The first call
  // declares that uses port. 0; -1, after one line on standard error, when the
  // solver was built without MPI.
  virtual int use_mpi_service() = 0;
};
