#include "solver_rig.h"

#include "neo/ComponentRelease.h"
#include "ports/CvodeSparsePort.h"

namespace reliability {

SolverRig::SolverRig(const std::string& unconnected) : component(create_Halvane()) {
  component->setServices(&services);
  for (const char* name : problem_port_names)
    if (unconnected != name) services.connect(name, problem_port());
  solver = dynamic_cast<CvodePort*>(services.providedPort("ODESolver"));
}

void SolverRig::use_sparse() {
  dynamic_cast<CvodeSparsePort*>(solver)->use_sparse_jacobian();
  services.connect("Sparse", static_cast<SparsePort*>(&problem));
}

void SolverRig::release() {
  if (released) return;
  released = true;
  services.releaseTarget()->releaseServices(&services);
}

SolverRig::~SolverRig() {
  release();
  delete component;
}

}  // namespace reliability
