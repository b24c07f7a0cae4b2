// Releasing what setup and D_k acquired. Every step is guarded, so free may
// run any number of times and leaves no pointer to anything it freed.
#include "component/Halvane.h"
#include "component/linear_solver_table.h"

void Halvane::free() {
  // Before anything is freed, whether or not an integrator exists.
  if (prop->getProp("PrintStats") != 0) PrintFinalStats();
  discard_integrator();
  discard_vectors();
  initialized = 0;
  release_problem_ports();
  leave_distribution();
}

void Halvane::release_problem_ports() {
  LinearSolverTable::for_each_port([&](auto row) {
    using Row = decltype(row);
    release_problem_port(Row::port_name, Row::held(*this));
  });
  release_root_port();
  release_sensitivity_port();
  release_adjoint_port();
  release_jac_times_port();
  // The records held the newest of these ports; none of them is ours any more.
  f_data->port = nullptr;
  jac_data->port = nullptr;
}

void Halvane::discard_integrator() {
  if (mem_allocated) cvode_classic::CVodeFree(cvode_mem);
  cvode_mem = nullptr;
  mem_allocated = 0;
}

void Halvane::discard_vectors() {
  if (vectors_allocated) {
    cvode_classic::N_VFree(y0);
    cvode_classic::N_VFree(y);
    cvode_classic::N_VFree(abstol_v);
  }
  y0 = y = abstol_v = nullptr;
  vectors_allocated = 0;
  // The derivative belongs to the vectors' length.
  if (dky != nullptr) cvode_classic::N_VFree(dky);
  dky = nullptr;
}
