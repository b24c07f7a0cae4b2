// A hook for reliability tests: makes one allocation of the integrator layer
// fail as if memory were exhausted, so that callers can check their cleanup.
#pragma once

namespace cvode_classic {
namespace fault_injection {

// The next n layer-level allocations succeed and the one after them fails;
// the hook then disarms itself. -1 disarms it at once. Counted are vectors
// (N_VNew and the layer's own work vectors), integrator memory (creation and
// initialisation), matrices, linear solvers and nonlinear solvers.
void fail_allocation_after(int n);

}  // namespace fault_injection
}  // namespace cvode_classic
