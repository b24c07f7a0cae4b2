// The problem's own Jacobian-times-vector product: declaring its optional
// uses port and holding it from setup to free.
#include <cstdio>

#include "bridge/callbacks.h"
#include "component/Halvane.h"
#include "component/component_messages.h"

int Halvane::use_jac_times() {
  // A driver that never asks for it sees only the ports it always saw.
  jac_times.port.declare(services);
  prop->setProp("UseJacTimes", 1);
  return 0;
}

bool Halvane::acquire_jac_times_port() {
  jac_times.port.release(services);
  jac_times.jt_data.port = nullptr;
  // Until a driver asks for it, setup reads what it always read.
  if (!jac_times.port.declared() || prop->getProp("UseJacTimes") == 0) return true;
  return jac_times.port.acquire(services, component::messages::kJacTimesPortMissing);
}

bool Halvane::attach_jac_times(const CallbackData& jac_record) {
  if (jac_times.port.held() == nullptr) return true;
  jac_times.jt_data = jac_record;
  jac_times.jt_data.port = jac_times.port.held();
  // A linear solver that is not a Krylov solver is refused with a line on the
  // integrator's error file.
  return cvode_classic::CVSpilsSetJacTimesVecFn(cvode_mem, my_Jtimes, &jac_times.jt_data) ==
         cvode_classic::LIN_SUCCESS;
}

void Halvane::release_jac_times_port() {
  jac_times.jt_data.port = nullptr;
  jac_times.port.release(services);
}
