// What the layer keeps for an integrator's adjoint sensitivities, and the
// forward step that keeps checkpoints once they are on.
#pragma once

#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>
#include <sundials/sundials_nvector.h>

#include "integrator/cvode_adjoint.h"

namespace cvode_classic {
namespace detail {

struct IntegratorRecord;

struct AdjointRecord {
  AdjointRecord() = default;
  // Frees the backward problem's solver, matrix and vectors; SUNDIALS'
  // memory that refers to them must be gone by then.
  ~AdjointRecord();
  AdjointRecord(const AdjointRecord&) = delete;
  AdjointRecord& operator=(const AdjointRecord&) = delete;

  double t0 = 0.0;          // the forward integration's initial time
  bool stepped = false;     // whether a forward step was taken
  double t_final = 0.0;     // the time the last forward call returned
  int which = -1;           // the backward problem, once made
  int NqB = 0;
  AdjointProblem problem;   // of the current backward integration
  SUNMatrix matrix = nullptr;
  SUNLinearSolver linear_solver = nullptr;
  N_Vector yB0 = nullptr;
  N_Vector qB0 = nullptr;
};

// One forward step as SUNDIALS' CVode takes it: with checkpoints when
// CVodeAdjMalloc was called.
int forward(IntegratorRecord& r, double tout, N_Vector yout, sunrealtype* t, int task);

}  // namespace detail
}  // namespace cvode_classic
