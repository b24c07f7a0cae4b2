#include "host/assembly/HostDriver.h"

#include "neo/Services.h"

namespace host {

void HostDriver::setServices(neo::cca::Services* services) {
  framework_services = services;
  if (services == nullptr) return;
  services->registerForRelease(this);
  services->registerUsesPort(kSolverPort, "CvodePort");
  services->registerUsesPort(kSetupPort, "ProblemSetupPort");
}

void HostDriver::releaseServices(neo::cca::Services*) { framework_services = nullptr; }

}  // namespace host
