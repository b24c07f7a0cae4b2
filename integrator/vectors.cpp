// Serial vectors of the classic interface, made in the process-wide context.
#include <cstdlib>

#include <nvector/nvector_serial.h>

#include "integrator/allocation_gate.h"
#include "integrator/cvode_classic.h"
#include "integrator/sundials_context.h"

namespace cvode_classic {

N_Vector N_VNew(long n, void* /*machEnv*/) {
  if (n < 1) return nullptr;
  SUNContext ctx = detail::context();
  if (!ctx || !detail::allocation_permitted()) return nullptr;
  // Zeroed storage from calloc: fresh pages from the system cost nothing until
  // they are written, so a vector that is never written (the tolerances of a
  // scalar-tolerance run, for one) takes no memory. A failed memory request
  // gives a null vector; nothing here throws.
  N_Vector v = N_VNewEmpty_Serial(static_cast<sunindextype>(n), ctx);
  if (!v) return nullptr;
  void* data = std::calloc(static_cast<size_t>(n), sizeof(sunrealtype));
  if (!data) {
    N_VDestroy(v);
    return nullptr;
  }
  NV_DATA_S(v) = static_cast<sunrealtype*>(data);
  NV_OWN_DATA_S(v) = SUNTRUE;  // N_VDestroy frees it
  return v;
}

void N_VFree(N_Vector x) {
  if (x) N_VDestroy(x);
}

double N_VMaxNorm(N_Vector x) { return x ? ::N_VMaxNorm(x) : 0.0; }

}  // namespace cvode_classic
