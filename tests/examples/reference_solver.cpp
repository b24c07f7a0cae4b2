#include "reference_solver.h"

#include <cvodes/cvodes.h>
#include <cvodes/cvodes_diag.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "support/direct_sundials.h"

namespace reference {

namespace {

const Problem& of(void* user_data) { return *static_cast<const Problem*>(user_data); }

int rhs(sunrealtype t, N_Vector y, N_Vector ydot, void* user_data) {
  of(user_data).rhs(t, N_VGetArrayPointer(y), N_VGetArrayPointer(ydot));
  return 0;
}

int dense_jacobian(sunrealtype t, N_Vector y, N_Vector, SUNMatrix J, void* user_data, N_Vector,
                   N_Vector, N_Vector) {
  of(user_data).dense_jacobian(t, N_VGetArrayPointer(y), SUNDenseMatrix_Cols(J));
  return 0;
}

int band_jacobian(sunrealtype t, N_Vector y, N_Vector, SUNMatrix J, void* user_data, N_Vector,
                  N_Vector, N_Vector) {
  of(user_data).band_jacobian(t, N_VGetArrayPointer(y), J);
  return 0;
}

int precond_setup(sunrealtype t, N_Vector y, N_Vector, sunbooleantype jok, sunbooleantype* jcur,
                  sunrealtype gamma, void* user_data) {
  int current = 0;
  const int result = of(user_data).precond_setup(t, N_VGetArrayPointer(y), jok, &current, gamma);
  *jcur = current;
  return result;
}

int precond_solve(sunrealtype, N_Vector, N_Vector, N_Vector r, N_Vector z, sunrealtype, sunrealtype,
                  int, void* user_data) {
  return of(user_data).precond_solve(N_VGetArrayPointer(r), N_VGetArrayPointer(z));
}

}  // namespace

Trajectory integrate(const Problem& problem, const std::vector<double>& output_times) {
  Trajectory out;
  SUNContext context = direct_sundials::make_context();
  N_Vector y = N_VNew_Serial(problem.n, context);
  for (int i = 0; i < problem.n; ++i) NV_Ith_S(y, i) = problem.y0[i];
  N_Vector atol = nullptr;

  void* memory = CVodeCreate(CV_BDF, context);
  CVodeInit(memory, rhs, problem.t0, y);
  if (problem.atol.size() == 1) {
    CVodeSStolerances(memory, problem.rtol, problem.atol[0]);
  } else {
    atol = N_VNew_Serial(problem.n, context);
    for (int i = 0; i < problem.n; ++i) NV_Ith_S(atol, i) = problem.atol[i];
    CVodeSVtolerances(memory, problem.rtol, atol);
  }
  CVodeSetUserData(memory, const_cast<Problem*>(&problem));

  SUNMatrix matrix = nullptr;
  SUNLinearSolver linear = nullptr;
  switch (problem.solver) {
    case LinearSolver::Dense:
      matrix = SUNDenseMatrix(problem.n, problem.n, context);
      linear = SUNLinSol_Dense(y, matrix, context);
      CVodeSetLinearSolver(memory, linear, matrix);
      if (problem.dense_jacobian) CVodeSetJacFn(memory, dense_jacobian);
      break;
    case LinearSolver::Band:
      matrix = SUNBandMatrix(problem.n, problem.mupper, problem.mlower, context);
      linear = SUNLinSol_Band(y, matrix, context);
      CVodeSetLinearSolver(memory, linear, matrix);
      if (problem.band_jacobian) CVodeSetJacFn(memory, band_jacobian);
      break;
    case LinearSolver::Diag:
      CVDiag(memory);
      break;
    case LinearSolver::Spgmr:
      linear = SUNLinSol_SPGMR(y, SUN_PREC_LEFT, 0, context);
      SUNLinSol_SPGMRSetGSType(linear, SUN_MODIFIED_GS);
      CVodeSetLinearSolver(memory, linear, nullptr);
      CVodeSetPreconditioner(memory, precond_setup, precond_solve);
      break;
  }

  for (double tout : output_times) {
    double reached = 0.0;
    const int result = CVode(memory, tout, y, &reached, CV_NORMAL);
    if (result < 0) {
      out.result = result;
      break;
    }
    out.t.push_back(reached);
    out.y.emplace_back(N_VGetArrayPointer(y), N_VGetArrayPointer(y) + problem.n);
  }
  CVodeGetNumSteps(memory, &out.counters.steps);
  CVodeGetNumRhsEvals(memory, &out.counters.rhs_evaluations);
  if (problem.solver == LinearSolver::Dense || problem.solver == LinearSolver::Band) {
    CVodeGetNumJacEvals(memory, &out.counters.jacobian_evaluations);
  }

  CVodeFree(&memory);
  if (linear) SUNLinSolFree(linear);
  if (matrix) SUNMatDestroy(matrix);
  if (atol) N_VDestroy(atol);
  N_VDestroy(y);
  SUNContext_Free(&context);
  return out;
}

}  // namespace reference
