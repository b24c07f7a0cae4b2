#include "flow1d_assembly.h"

#include "neo/Component.h"
#include "neo/Services.h"

namespace flow1d {

namespace {

// The driver itself, as the framework sees it: two uses ports.
class Driver : public neo::cca::Component {
 public:
  void setServices(neo::cca::Services* services) override {
    services->registerUsesPort("ODESolver", "CvodePort");
    services->registerUsesPort("ProblemSetup", "ProblemSetupPort");
  }
};

}  // namespace

Assembly::Assembly(const std::string& lib_dir) {
  std::string error;
  if (!fw_.loader().load(lib_dir + "/libhalvane.so", error) ||
      !fw_.loader().load(lib_dir + "/libhydrogen.so", error) ||
      !fw_.createInstance("solver", "Halvane", error) ||
      !fw_.createInstance("problem", "HydrogenIgnition", error) ||
      !fw_.addInstance("driver", new Driver, error) ||
      !fw_.connect("driver", "ODESolver", "solver", "ODESolver", error) ||
      !fw_.connect("driver", "ProblemSetup", "problem", "ProblemSetup", error)) {
    error_ = error;
    return;
  }
  neo::cca::Services* services = fw_.services("driver");
  solver_ = dynamic_cast<CvodePort*>(services->getPort("ODESolver"));
  problem_ = dynamic_cast<ProblemSetupPort*>(services->getPort("ProblemSetup"));
  // The batch port is the solver's "ODESolver" port narrowed; asking for it
  // declares the solver's uses port "BatchProblem", connected next.
  batch_ = dynamic_cast<CvodeBatchPort*>(solver_);
  if (batch_ == nullptr || problem_ == nullptr) {
    error_ = "the solver offers no batch port";
    batch_ = nullptr;
    return;
  }
  batch_->use_batch_problem();
  if (!fw_.connect("solver", "BatchProblem", "problem", "BatchProblem", error)) {
    error_ = error;
    batch_ = nullptr;
  }
}

Assembly::~Assembly() {
  if (batch_ != nullptr) batch_->batch_free();
  neo::cca::Services* services = fw_.services("driver");
  if (services == nullptr) return;
  if (solver_ != nullptr) services->releasePort("ODESolver");
  if (problem_ != nullptr) services->releasePort("ProblemSetup");
}

}  // namespace flow1d
