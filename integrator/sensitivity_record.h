// What the layer keeps for an integrator's forward sensitivities.
#pragma once

#include <vector>

#include <sundials/sundials_nonlinearsolver.h>

#include "integrator/cvode_sensitivities.h"

namespace cvode_classic {
namespace detail {

struct SensitivityRecord {
  SensitivityRecord() = default;
  // Frees the fixed-point solver; SUNDIALS' memory that refers to it must be
  // gone by then (the integrator record frees it first).
  ~SensitivityRecord();
  SensitivityRecord(const SensitivityRecord&) = delete;
  SensitivityRecord& operator=(const SensitivityRecord&) = delete;

  bool on = false;  // false after a refused start
  int Ns = 0;
  CVSensRhsFn fS = nullptr;  // null: SUNDIALS' difference quotients
  void* fS_data = nullptr;
  std::vector<double> pbar;
  std::vector<int> plist;  // empty: the first Ns entries of p
  // The fixed-point corrector of the sensitivities under FUNCTIONAL
  // iteration; under NEWTON SUNDIALS makes and owns its own.
  SUNNonlinearSolver nonlinear_solver = nullptr;
};

}  // namespace detail
}  // namespace cvode_classic
