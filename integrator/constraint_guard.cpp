// The guarded N_VMinQuotient of the integrator's vectors (constraint_guard.h).
#include "integrator/constraint_guard.h"

namespace cvode_classic {
namespace detail {
namespace {

using MinQuotient = sunrealtype (*)(N_Vector, N_Vector);

// One slot per kind of vector (serial, parallel): the operation it had, and
// the guard that calls it.
MinQuotient originals[2] = {nullptr, nullptr};

template <int slot>
sunrealtype guarded(N_Vector num, N_Vector denom) {
  const sunrealtype q = originals[slot](num, denom);
  return q == SUN_BIG_REAL ? 0.0 : q;
}

constexpr MinQuotient guards[2] = {guarded<0>, guarded<1>};

MinQuotient guard_of(MinQuotient original) {
  for (int i = 0; i < 2; ++i) {
    if (original == guards[i]) return original;
    if (originals[i] == nullptr) originals[i] = original;
    if (originals[i] == original) return guards[i];
  }
  return original;  // a third kind of vector stays as it is
}

}  // namespace

ConstraintGuardScope::ConstraintGuardScope(N_Vector model)
    : model_(model), original_(model != nullptr ? model->ops->nvminquotient : nullptr) {
  if (original_ != nullptr) model_->ops->nvminquotient = guard_of(original_);
}

ConstraintGuardScope::~ConstraintGuardScope() {
  if (original_ != nullptr) model_->ops->nvminquotient = original_;
}

}  // namespace detail
}  // namespace cvode_classic
