// Events that change the state: the directions of the root functions, and
// starting the integration again from a state the driver hands.
#include <algorithm>
#include <cstdio>

#include "component/Halvane.h"
#include "component/component_messages.h"
#include "ports/PropArrays.h"

namespace {
template <typename... Args>
void say(const char* format, Args... args) {
  std::fprintf(stderr, format, args...);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
}  // namespace

int Halvane::set_root_directions(const int* directions, int length) {
  if (length < 0 || (length > 0 && directions == nullptr) ||
      !std::all_of(directions, directions + length, [](int d) { return d >= -1 && d <= 1; })) {
    say(component::messages::kRootDirectionsBad);
    return -1;
  }
  const int functions = static_cast<int>(roots.found.size());
  const bool set_up = cvode_mem != nullptr && functions > 0;
  if (set_up && length != 0 && length != functions) {
    say(component::messages::kRootDirectionsCount, length, functions);
    return -1;
  }
  roots.directions.assign(directions, directions + length);
  if (set_up) {
    // Both directions for every function is the integrator's own start.
    const std::vector<int> both(static_cast<size_t>(functions), 0);
    cvode_classic::CVodeSetRootDirection(cvode_mem,
                                         length == 0 ? both.data() : roots.directions.data());
  }
  return 0;
}

int Halvane::restart(double t_new, double* values) {
  if (unusable) return UNUSABLE;
  if (cvode_mem != nullptr && (sensitivities.corrector != 0 || adjoint.on)) {
    say(component::messages::kRestartWithSensitivities);
    return -1;
  }
  // The state is staged in y0, setup's vector, so that a refusal leaves y,
  // which get_result reads, as it was.
  N_Vector staged = cvode_mem != nullptr && values != nullptr ? y0 : nullptr;
  if (staged != nullptr) {
    std::copy(values, values + cvode_classic::N_VLength(staged), cvode_classic::N_VData(staged));
  }
  const int result = cvode_classic::CVodeReInit(cvode_mem, t_new, staged);
  if (result == 0) {
    t = t_new;
    std::copy(cvode_classic::N_VData(y0), cvode_classic::N_VData(y0) + cvode_classic::N_VLength(y0),
              cvode_classic::N_VData(y));
    std::fill(roots.found.begin(), roots.found.end(), 0);
  }
  // As after setup, the memory of the initial values goes back until needed.
  cvode_classic::N_VDiscard(staged);
  return result;
}

namespace {
// The store's constraints, when it offers arrays and holds any: null and 0 otherwise.
void stored_constraints(PropObj* prop, const double*& codes, int& length) {
  codes = nullptr;
  length = 0;
  // A store of the driver's own without arrays has no constraints to give.
  PropArrays* arrays = dynamic_cast<PropArrays*>(prop);
  if (arrays == nullptr || arrays->getArray("constraints", codes, length) != 0) length = 0;
}
}  // namespace

bool Halvane::constraints_fit(int N) {
  const double* codes = nullptr;
  int length = 0;
  stored_constraints(prop, codes, length);
  // N may have changed since the array was set.
  if (length != 0 && length != N) {
    say(component::messages::kConstraintsLength, length, N);
    return false;
  }
  return true;
}

bool Halvane::apply_constraints(int N) {
  const double* codes = nullptr;
  int length = 0;
  stored_constraints(prop, codes, length);
  if (length == 0) return true;
  N_Vector vector = cvode_classic::N_VNew(N, machEnv);
  if (vector == nullptr) {
    say(component::messages::kVectorsNotCreated, N);
    return false;
  }
  std::copy(codes, codes + length, cvode_classic::N_VData(vector));
  // The integrator keeps a copy of its own.
  const int result = cvode_classic::CVodeSetConstraints(cvode_mem, vector);
  cvode_classic::N_VFree(vector);
  return result == 0;
}
