#include "framework/MpiService.h"

#include "neo/Services.h"

namespace framework {

MpiService::MpiService(MPI_Comm comm) : comm_(comm) {}

MpiService::~MpiService() = default;

void MpiService::setServices(neo::cca::Services* services) {
  services_ = services;
  if (services_ == nullptr) return;
  services_->registerForRelease(this);
  services_->addProvidesPort(static_cast<MpiServicePort*>(this), kPort, kPortType);
}

void MpiService::releaseServices(neo::cca::Services* services) {
  if (services != nullptr) services->removeProvidesPort(kPort);
  services_ = nullptr;
}

long MpiService::getComm() {
  MPI_Comm copy = MPI_COMM_NULL;
  MPI_Comm_dup(comm_, &copy);
  ++outstanding_;
  return static_cast<long>(MPI_Comm_c2f(copy));
}

void MpiService::releaseComm(long comm) {
  MPI_Comm handed_out = MPI_Comm_f2c(static_cast<MPI_Fint>(comm));
  if (handed_out == MPI_COMM_NULL) return;
  MPI_Comm_free(&handed_out);
  --outstanding_;
}

}  // namespace framework
