// The state vectors: creation and filling from the driver's arrays. Their
// release is in teardown.cpp.
#include "component/Halvane.h"

using cvode_classic::N_VData;
using cvode_classic::N_VFree;
using cvode_classic::N_VNew;

void Halvane::allocate() {
  const int N = prop->getProp("N");
  abstol_v = N_VNew(N, machEnv);
  y0 = N_VNew(N, machEnv);
  y = N_VNew(N, machEnv);
  if (abstol_v == nullptr || y0 == nullptr || y == nullptr) {
    // Keep all three or none, so that nothing is written into a missing vector
    // and nothing is left behind.
    N_VFree(abstol_v);
    N_VFree(y0);
    N_VFree(y);
    abstol_v = y0 = y = nullptr;
    return;
  }
  // N_VNew's vectors start at zero: a first setup with per-equation
  // tolerances but none given hands zeros to the integrator as tolerances, and
  // y reads zeros before any solve has written it. Nothing is written here,
  // so that storage no run uses takes no memory.
  vectors_allocated = 1;
}

void Halvane::set_initial(double* values) {
  const int N = prop->getProp("N");
  double* into = N_VData(y0);
  for (int i = 0; i < N; ++i) into[i] = values[i];
}

int Halvane::set_abstol(double* values) {
  const int N = prop->getProp("N");
  const int itol = prop->getProp("itol");
  if (itol != 0) {
    double* into = N_VData(abstol_v);
    for (int i = 0; i < N; ++i) into[i] = values[i];
  } else {
    prop->setProp("abstol", values[0]);
  }
  return 0;
}
