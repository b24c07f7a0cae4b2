// The allocation counter behind fault_injection.h.
#include "integrator/fault_injection.h"

#include "integrator/allocation_gate.h"

namespace cvode_classic {
namespace {
int allocations_before_failure = -1;
}

namespace fault_injection {
void fail_allocation_after(int n) { allocations_before_failure = n < 0 ? -1 : n; }
}  // namespace fault_injection

namespace detail {
bool allocation_permitted() {
  if (allocations_before_failure < 0) return true;
  if (allocations_before_failure == 0) {
    allocations_before_failure = -1;
    return false;
  }
  --allocations_before_failure;
  return true;
}
}  // namespace detail
}  // namespace cvode_classic
