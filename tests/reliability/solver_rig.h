// One solver component wired as a framework would wire it: its own recording
// services object, the four problem ports connected to a FaultyDecayProblem,
// and "ODESolver" narrowed to CvodePort. Releases and destroys the component
// at the end unless the test did so itself.
#pragma once

#include <string>

#include "component/exports.h"
#include "faulty_decay_problem.h"
#include "framework/InstanceServices.h"
#include "neo/Component.h"
#include "ports/CvodePort.h"

namespace reliability {

constexpr const char* problem_port_names[] = {"DenseJacobian", "Band", "Diag", "Spgmr"};

class SolverRig {
 public:
  // All four problem ports are connected unless `unconnected` names one.
  explicit SolverRig(const std::string& unconnected = "");
  ~SolverRig();
  SolverRig(const SolverRig&) = delete;
  SolverRig& operator=(const SolverRig&) = delete;

  PropObj* store() { return solver->get_PropObj(); }
  // releaseServices with the component's own services object.
  void release();
  neo::cca::Port* problem_port() { return static_cast<DensePort*>(&problem); }
  // KLU's port declared and connected to the problem.
  void use_sparse();

  framework::InstanceServices services{"solver"};
  FaultyDecayProblem problem;
  neo::cca::Component* component = nullptr;
  CvodePort* solver = nullptr;

 private:
  bool released = false;
};

}  // namespace reliability
