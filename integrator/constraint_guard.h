// A guard on the step size CVODE's constraint check proposes. When a step
// breaks a constraint, CVODE shrinks it by 0.9 times the least quotient
// zn0_i / (zn0_i - y_i) over the components that broke one; where the
// corrector left each of those at its predicted value (a component falling
// at a constant rate, which the predictor gets exactly), no quotient exists,
// N_VMinQuotient gives SUN_BIG_REAL and the next step size is infinite,
// after which the state is NaN (cvCheckConstraints of SUNDIALS 6.4). That
// check is CVODE's only use of N_VMinQuotient, so the integrator's vectors give 0
// there instead: the step is cut by CVODE's floor factor 0.1, and a
// constraint that cannot be kept ends in one of CVODE's own failures. Every
// other quotient is the operation's own, bit for bit, and the vectors N_VNew
// hands out keep the operation as it is.
#pragma once

#include <sundials/sundials_nvector.h>

namespace cvode_classic {
namespace detail {

// While it lives, `model` carries the guard, and so does every vector
// cloned from it (CVodeInit clones the integrator's vectors from y0).
class ConstraintGuardScope {
 public:
  explicit ConstraintGuardScope(N_Vector model);
  ~ConstraintGuardScope();
  ConstraintGuardScope(const ConstraintGuardScope&) = delete;
  ConstraintGuardScope& operator=(const ConstraintGuardScope&) = delete;

 private:
  N_Vector model_;
  sunrealtype (*original_)(N_Vector, N_Vector);
};

}  // namespace detail
}  // namespace cvode_classic
