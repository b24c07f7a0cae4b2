// The framework's MPI service, as a component: provides "MPIService"
// (MpiServicePort) to the components of a parallel run. Each getComm hands
// out a duplicate of the run's communicator, so that no component's messages
// meet another's; releaseComm frees it. Built only with MPI.
#pragma once

#include <mpi.h>

#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "ports/MpiServicePort.h"

namespace framework {

class MpiService : public virtual neo::cca::Component,
                   public virtual neo::cca::ComponentRelease,
                   public virtual MpiServicePort {
 public:
  static constexpr const char* kPort = "MPIService";
  static constexpr const char* kPortType = "MpiServicePort";

  // Serves duplicates of `comm`, which must outlive the service.
  explicit MpiService(MPI_Comm comm = MPI_COMM_WORLD);
  ~MpiService() override;

  void setServices(neo::cca::Services* services) override;
  void releaseServices(neo::cca::Services* services) override;

  long getComm() override;
  void releaseComm(long comm) override;

  // Communicators handed out and not yet given back.
  int outstanding() const { return outstanding_; }

 private:
  MPI_Comm comm_;
  neo::cca::Services* services_ = nullptr;
  int outstanding_ = 0;
};

}  // namespace framework
