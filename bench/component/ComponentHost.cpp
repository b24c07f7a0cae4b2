#include "component/ComponentHost.h"

#include <cstdlib>

#include "component/ProblemComponents.h"
#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/CvodePort.h"
#include "ports/CvodeSparsePort.h"

namespace bench {

namespace {

// The driver component: it only uses "ODESolver".
class Driver : public neo::cca::Component {
 public:
  void setServices(neo::cca::Services* s) override {
    s->registerUsesPort("ODESolver", "CvodePort");
  }
};

}  // namespace

std::string component_library_path() {
  if (const char* env = std::getenv("HALVANE_LIBRARY")) return env;
  return HALVANE_LIBRARY_PATH;
}

#if HALVANE_BENCH_HAVE_FRAMEWORK
ComponentHost::ComponentHost(neo::cca::Component* problem, LinearSolver kind) {
  std::string error;
  // A framework outside tests keeps no growing record of every getPort and
  // releasePort: its cost is not the component's.
  fw.setRecordingCalls(false);
  Driver* driver = new Driver;
  const char* port = names_of(kind).port;
  // The framework owns the two instances from here on, whatever follows.
  fw.addInstance("problem", problem, error);
  fw.addInstance("driver", driver, error);
  if (!fw.loader().load(component_library_path(), error) ||
      !fw.createInstance("solver", "Halvane", error) || !declare_sparse_port(kind) ||
      !fw.connect("solver", port, "problem", port, error) ||
      !fw.connect("driver", "ODESolver", "solver", "ODESolver", error)) {
    failure = error;
    return;
  }
  neo::cca::Port* p = fw.services("driver")->getPort("ODESolver");
  solver_port = dynamic_cast<CvodePort*>(p);
  if (!solver_port) failure = "\"ODESolver\" is not a CvodePort";
}

bool ComponentHost::declare_sparse_port(LinearSolver kind) {
  // KLU's port exists once a driver asks for it.
  if (kind != LinearSolver::Klu) return true;
  auto* sparse = dynamic_cast<CvodeSparsePort*>(fw.component("solver"));
  return sparse != nullptr && sparse->use_sparse_jacobian() == 0;
}

ComponentHost::~ComponentHost() {
  // The framework then releases and destroys the instances, newest first.
  if (solver_port) fw.services("driver")->releasePort("ODESolver");
}
#else
ComponentHost::ComponentHost(neo::cca::Component* problem, LinearSolver) {
  delete problem;
  failure = "the framework is not built";
}
ComponentHost::~ComponentHost() = default;
#endif

}  // namespace bench
