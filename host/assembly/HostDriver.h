// The host's own instance, "host", in the framework: a driver with two uses
// ports, "ODESolver" (CvodePort) and "ProblemSetup" (ProblemSetupPort), which
// the run file connects like any other.
#pragma once

#include "neo/Component.h"
#include "neo/ComponentRelease.h"

namespace neo {
namespace cca {
class Services;
}
}  // namespace neo

namespace host {

class HostDriver : public neo::cca::Component, public neo::cca::ComponentRelease {
 public:
  static constexpr const char* kInstance = "host";
  static constexpr const char* kSolverPort = "ODESolver";
  static constexpr const char* kSetupPort = "ProblemSetup";

  void setServices(neo::cca::Services* services) override;
  void releaseServices(neo::cca::Services* services) override;
  neo::cca::Services* services() const { return framework_services; }

 private:
  neo::cca::Services* framework_services = nullptr;
};

}  // namespace host
