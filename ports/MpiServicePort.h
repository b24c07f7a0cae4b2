// The MPI service a framework provides to the components of a parallel run:
// it hands out the communicator a component is to work over. Communicators
// cross the port as Fortran handles (MPI_Comm_c2f, MPI_Comm_f2c), so that
// neither the port nor its users' interfaces need MPI's headers.
#pragma once

#include "neo/Port.h"

class NEO_API MpiServicePort : public virtual neo::cca::Port {
 public:
  virtual ~MpiServicePort();
  // A communicator of the caller's own, over every rank of the run; the caller
  // hands it back with releaseComm when it is done with it.
  virtual long getComm() = 0;
  virtual void releaseComm(long comm) = 0;
};
