// What the component keeps for forward sensitivities: the driver's choices,
// the problem's port from setup to free, the views its callback shows, and
// the sensitivities read at the output time.
#pragma once

#include <memory>
#include <vector>

#include "bridge/sensitivity_callbacks.h"
#include "component/optional_port.h"
#include "integrator/cvode_classic.h"
#include "ports/CvodeSensitivityPort.h"
#include "ports/SensitivityPort.h"

struct ForwardSensitivities {
  struct VectorFree {
    void operator()(N_Vector v) const { cvode_classic::N_VFree(v); }
  };
  using Vector = std::unique_ptr<std::remove_pointer_t<N_Vector>, VectorFree>;

  OptionalPort<SensitivityPort> port{"Sensitivities", "SensitivityPort"};  // setup to free
  int corrector = 0;      // 0 off, else cvode_classic::SIMULTANEOUS or STAGGERED
  int error_control = 1;  // in the local error test unless the driver says otherwise
  bool parameters_given = false;
  std::vector<int> parameters;  // chosen by the driver, when given
  std::vector<int> plist;       // of the current setup
  std::vector<double> pbar;     // the same
  bool initial_given = false;
  std::vector<double> initial;  // Ns * N values when given
  SensitivityCallbackData callback;
  std::vector<Vector> vectors;  // one per parameter, for the current setup
  std::vector<N_Vector> handles;  // the same, as the integrator takes them
  long counters[kSensitivityStatistics] = {};  // the last get_sensitivity_statistics
  bool read = false;              // whether vectors hold the values at read_at
  double read_at = 0.0;
};
