// Releasing what setup and D_k acquired. Every step is guarded, so free may
// run any number of times and leaves no pointer to anything it freed.
#include "component/Halvane.h"
#include "driver/linear_solvers.h"

void Halvane::free() {
  // Before anything is freed, whether or not an integrator exists.
  if (prop->getProp("PrintStats") != 0) PrintFinalStats();
  discard_integrator();
  discard_vectors();
  initialized = 0;
  release_problem_ports();
}

void Halvane::release_problem_ports() {
  for (const LinearSolver& solver : LinearSolver::table) release_problem_port(solver);
  release_root_port();
  // The records held the newest of these ports; none of them is ours any more.
  f_data->port = nullptr;
  jac_data->port = nullptr;
}

void Halvane::release_problem_port(const LinearSolver& solver) {
  if (!solver.field.is_held(*this)) return;
  if (services != nullptr) services->releasePort(solver.port_name);
  solver.field.forget(*this);
}
