// Adjoint sensitivities: the driver's choices, checkpoints from setup on, and
// the backward integration with the problem's adjoint system.
#include <cmath>
#include <cstdio>

#include "bridge/adjoint_callbacks.h"
#include "component/Halvane.h"
#include "component/component_messages.h"
#include "integrator/cvode_adjoint.h"

namespace {
void end_line() {
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void storage_of(N_Vector v, double*& values, int& length) {
  values = v != nullptr ? cvode_classic::N_VData(v) : nullptr;
  length = v != nullptr ? static_cast<int>(cvode_classic::N_VLength(v)) : 0;
}
}  // namespace

int Halvane::use_adjoint(int steps, double reltol_b, double abstol_b) {
  const bool positive = reltol_b > 0.0 && abstol_b > 0.0 && std::isfinite(reltol_b) &&
                        std::isfinite(abstol_b);
  if (steps < 0 || (steps > 0 && !positive)) {
    std::fprintf(stderr, component::messages::kAdjointChoice, steps, reltol_b, abstol_b);
    end_line();
    return -1;
  }
  // A driver that never asks for adjoints sees only the ports it always saw.
  if (steps > 0) adjoint.port.declare(services);
  adjoint.steps = steps;
  adjoint.reltol = reltol_b;
  adjoint.abstol = abstol_b;
  return 0;
}

bool Halvane::acquire_adjoint_port() {
  release_adjoint_port();
  if (!adjoint.port.declared() || adjoint.steps == 0) return true;
  return adjoint.port.acquire(services, component::messages::kAdjointPortMissing);
}

bool Halvane::attach_adjoint(const CallbackData& f_record) {
  if (adjoint.port.held() == nullptr) return true;
  adjoint.record = f_record;
  adjoint.record.port = adjoint.port.held();
  // The integrator refuses a distributed state with a line on its error file.
  adjoint.on = cvode_classic::CVodeAdjMalloc(cvode_mem, adjoint.steps) == cvode_classic::SUCCESS;
  return adjoint.on;
}

int Halvane::solve_adjoint(const double* yB_final, int length) {
  AdjointSensitivities& a = adjoint;
  a.solved = false;
  if (!a.on || cvode_mem == nullptr) {
    std::fputs(component::messages::kAdjointNotOn, stderr);
    end_line();
    return -1;
  }
  const int N = a.record.N;
  if (yB_final != nullptr && length != N) {
    std::fprintf(stderr, component::messages::kAdjointFinalLength, length, N);
    end_line();
    return -1;
  }
  // The backward integration moves the forward integrator back between its
  // checkpoints: the forward sensitivities at get_t are read before it.
  if (get_num_sensitivities() > 0) {
    double* values = nullptr;
    int ignored = 0;
    get_sensitivity(0, values, ignored);
  }
  const int Ng = a.port.held()->num_gradients();
  if (!a.yB) a.yB.reset(cvode_classic::N_VNew(N, nullptr));
  if (!a.yB_final) a.yB_final.reset(cvode_classic::N_VNew(N, nullptr));
  // A gradient of another length than last time needs a vector of its own.
  if (a.gradient && cvode_classic::N_VLength(a.gradient.get()) != Ng) a.gradient.reset();
  if (!a.gradient && Ng >= 1) a.gradient.reset(cvode_classic::N_VNew(Ng, nullptr));
  if (!a.yB || !a.yB_final || (Ng >= 1 && !a.gradient)) {
    std::fputs(component::messages::kAdjointMemory, stderr);
    end_line();
    return -1;
  }
  double* final_values = cvode_classic::N_VData(a.yB_final.get());
  for (int i = 0; i < N; ++i) final_values[i] = yB_final != nullptr ? yB_final[i] : 0.0;
  cvode_classic::AdjointProblem problem;
  problem.fB = my_fB;
  problem.fQB = my_fQB;
  problem.NqB = Ng;
  problem.data = &a.record;
  problem.yBT = a.yB_final.get();
  problem.reltol = a.reltol;
  problem.abstol = a.abstol;
  // Ng < 1 is the integrator's to refuse, on its error file.
  const int result = cvode_classic::CVodeAdjSolve(cvode_mem, problem, a.yB.get(), a.gradient.get());
  a.solved = result == cvode_classic::SUCCESS;
  return result;
}

void Halvane::get_adjoint(double*& values, int& length) {
  storage_of(adjoint.solved ? adjoint.yB.get() : nullptr, values, length);
}

void Halvane::get_gradient(double*& values, int& length) {
  storage_of(adjoint.solved ? adjoint.gradient.get() : nullptr, values, length);
}

void Halvane::release_adjoint_port() {
  adjoint.on = false;
  adjoint.solved = false;
  adjoint.record.port = nullptr;
  adjoint.port.release(services);
}
