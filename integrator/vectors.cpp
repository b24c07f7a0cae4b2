// Serial vectors of the classic interface, made in the process-wide context.
#include <nvector/nvector_serial.h>

#include "integrator/allocation_gate.h"
#include "integrator/cvode_classic.h"
#include "integrator/sundials_context.h"

namespace cvode_classic {

N_Vector N_VNew(long n, void* /*machEnv*/) {
  if (n < 1) return nullptr;
  SUNContext ctx = detail::context();
  if (!ctx || !detail::allocation_permitted()) return nullptr;
  // SUNDIALS reports a failed memory request as a null vector; nothing here throws.
  return N_VNew_Serial(static_cast<sunindextype>(n), ctx);
}

void N_VFree(N_Vector x) {
  if (x) N_VDestroy(x);
}

double N_VMaxNorm(N_Vector x) { return x ? ::N_VMaxNorm(x) : 0.0; }

}  // namespace cvode_classic
