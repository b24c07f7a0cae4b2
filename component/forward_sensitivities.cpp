// Forward sensitivities: the driver's choices, the problem's parameters held
// from setup to free, and dy/dp_i read at the output time.
#include <cstdio>

#include "bridge/sensitivity_callbacks.h"
#include "component/Halvane.h"
#include "component/component_messages.h"
#include "integrator/cvode_sensitivities.h"

namespace {
void line(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}
}  // namespace

int Halvane::use_sensitivities(int corrector, int error_control) {
  const bool known = corrector == 0 || corrector == cvode_classic::SIMULTANEOUS ||
                     corrector == cvode_classic::STAGGERED;
  if (!known || (error_control != 0 && error_control != 1)) {
    std::fprintf(stderr, component::messages::kSensitivityChoice, corrector, error_control);
    line("");
    return -1;
  }
  // A driver that never asks for sensitivities sees only the ports it always saw.
  if (corrector != 0) sensitivities.port.declare(services);
  sensitivities.corrector = corrector;
  sensitivities.error_control = error_control;
  return 0;
}

int Halvane::set_sensitivity_parameters(const int* indices, int count) {
  sensitivities.parameters_given = indices != nullptr;
  if (indices == nullptr || count < 0) count = 0;
  sensitivities.parameters.assign(indices, indices + count);
  return 0;
}

int Halvane::set_initial_sensitivities(const double* values, int length) {
  sensitivities.initial_given = values != nullptr;
  if (values == nullptr || length < 0) length = 0;
  sensitivities.initial.assign(values, values + length);
  return 0;
}

int Halvane::get_num_sensitivities() { return static_cast<int>(sensitivities.vectors.size()); }

void Halvane::get_sensitivity(int i, double*& values, int& length) {
  values = nullptr;
  length = 0;
  ForwardSensitivities& s = sensitivities;
  if (cvode_mem == nullptr || i < 0 || i >= static_cast<int>(s.vectors.size())) return;
  // One interpolation serves every i at the same output time.
  if (!s.read || s.read_at != t) {
    s.read = cvode_classic::CVodeGetSens(cvode_mem, t, s.handles.data()) == cvode_classic::OKAY;
    s.read_at = t;
  }
  if (!s.read) return;
  values = cvode_classic::N_VData(s.handles[static_cast<size_t>(i)]);
  length = static_cast<int>(cvode_classic::N_VLength(s.handles[static_cast<size_t>(i)]));
}

void Halvane::get_sensitivity_statistics(long*& values, int& length) {
  values = nullptr;
  length = 0;
  if (cvode_mem == nullptr || sensitivities.vectors.empty()) return;
  cvode_classic::SensitivityStatistics s;
  cvode_classic::CVodeGetSensStatistics(cvode_mem, &s);
  long* c = sensitivities.counters;
  c[0] = s.nfSe;
  c[1] = s.nfeS;
  c[2] = s.netfS;
  c[3] = s.nsetupsS;
  c[4] = s.nniS;
  c[5] = s.nncfS;
  values = c;
  length = kSensitivityStatistics;
}

bool Halvane::acquire_sensitivity_port() {
  release_sensitivity_port();
  // Until a driver asks for sensitivities, setup reads what it always read.
  if (!sensitivities.port.declared() || sensitivities.corrector == 0) return true;
  return sensitivities.port.acquire(services, component::messages::kSensitivityPortMissing);
}

bool Halvane::attach_sensitivities(const CallbackData& f_record) {
  ForwardSensitivities& s = sensitivities;
  SensitivityPort* port = s.port.held();
  if (port == nullptr) return true;
  const int Np = port->num_params();
  const int N = f_record.N;
  s.plist.clear();
  if (s.parameters_given) {
    s.plist = s.parameters;
  } else {
    for (int j = 0; j < Np; ++j) s.plist.push_back(j);
  }
  for (int j : s.plist) {
    if (j < 0 || j >= Np) {
      std::fprintf(stderr, component::messages::kSensitivityIndex, j, Np);
      line("");
      return false;
    }
  }
  // Np < 1 leaves none: the integrator refuses Ns < 1 with a line on its error file.
  const int Ns = static_cast<int>(s.plist.size());
  const double* scales = port->param_scales();
  s.pbar.clear();
  for (int j : s.plist) s.pbar.push_back(scales != nullptr ? scales[j] : 1.0);
  if (Ns >= 1 && s.initial_given && s.initial.size() != static_cast<size_t>(Ns) * N) {
    std::fprintf(stderr, component::messages::kInitialSensitivitiesLength,
                 static_cast<int>(s.initial.size()), Ns * N, Ns, N);
    line("");
    return false;
  }
  for (int i = 0; i < Ns; ++i) {
    s.vectors.emplace_back(cvode_classic::N_VNew(N, machEnv));
    s.handles.push_back(s.vectors.back().get());
    if (s.handles.back() == nullptr) break;
    if (s.initial_given) {
      double* to = cvode_classic::N_VData(s.handles.back());
      const long local = cvode_classic::N_VLength(s.handles.back());
      for (long k = 0; k < local; ++k) to[k] = s.initial[static_cast<size_t>(i) * N + k];
    }
  }
  s.callback.f_record = f_record;
  s.callback.f_record.port = port;
  s.callback.plist = s.plist.data();
  if ((Ns >= 1 && s.handles.back() == nullptr) || (Ns >= 1 && !s.callback.make_views(Ns))) {
    line(component::messages::kSensitivityMemory);
    s.vectors.clear();
    s.handles.clear();
    return false;
  }
  const bool own_rhs = port->has_sens_rhs();
  const int result = cvode_classic::CVodeSensMalloc(
      cvode_mem, Ns, s.corrector, port->params(), Ns >= 1 ? s.pbar.data() : nullptr,
      Ns >= 1 ? s.plist.data() : nullptr, own_rhs ? my_fS : nullptr, &s.callback,
      Ns >= 1 ? s.handles.data() : nullptr, s.error_control);
  if (result != cvode_classic::SUCCESS) {
    s.vectors.clear();
    s.handles.clear();
    return false;
  }
  return true;
}

void Halvane::release_sensitivity_port() {
  sensitivities.vectors.clear();
  sensitivities.handles.clear();
  sensitivities.read = false;
  sensitivities.callback.f_record.port = nullptr;
  sensitivities.port.release(services);
}
