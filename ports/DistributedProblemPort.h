// A problem that can be spread over the ranks of a parallel run: the same
// object as its ProblemSetupPort, reached by narrowing that port. A driver
// calls distribute after the problem's entries (configure); from then on N,
// half_bandwidths and initial_values describe this rank's share.
#pragma once

#include "neo/Port.h"

class NEO_API DistributedProblemPort : public virtual neo::cca::Port {
 public:
  virtual ~DistributedProblemPort();
  // This rank, the number of ranks and the communicator (a Fortran handle,
  // MPI_Comm_c2f) over which the problem exchanges what its share needs of
  // the others. 0; -1 when the problem cannot run over that many ranks.
  virtual int distribute(long comm, int rank, int size) = 0;
  // The number of equations of the whole problem, every rank's share together.
  virtual long global_N() = 0;
  // For each of the N() equations of this rank, its index in the whole problem.
  virtual void global_indices(long* index) = 0;
};
