// The integrator of a batch's thread: SUNDIALS' CVODE over views of the
// caller's cells, re-initialised per cell.
#include "integrator/cell_integrator.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <cvodes/cvodes.h>
#include <cvodes/cvodes_ls.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "integrator/classic_codes.h"
#include "integrator/classic_result.h"
#include "integrator/lapack_kernels.h"
#include "integrator/matrix_kernels.h"
#include "integrator/sundials_compat.h"

namespace cvode_classic {

CellIntegrator::~CellIntegrator() { release(); }

void CellIntegrator::release() {
  if (cvode_) CVodeFree(&cvode_);
  if (solver_) SUNLinSolFree(solver_);
  if (matrix_) SUNMatDestroy(matrix_);
  if (tolerances_) N_VDestroy(tolerances_);
  if (start_) N_VDestroy(start_);
  if (out_) N_VDestroy(out_);
  if (context_) SUNContext_Free(&context_);
  delete[] own_;
  own_ = nullptr;
  delete[] row_starts_;
  delete[] columns_;
  cvode_ = nullptr;
  solver_ = nullptr;
  matrix_ = nullptr;
  tolerances_ = start_ = out_ = nullptr;
  context_ = nullptr;
  row_starts_ = columns_ = nullptr;
}

bool CellIntegrator::make(const CellSettings& s, const CellFunctions& functions) {
  release();
  functions_ = functions;
  N_ = s.N;
  if (!detail::compat::make_quiet_context(&context_)) {
    context_ = nullptr;
    return false;
  }
  // The views start over a vector of their own for CVodeInit; every advance
  // points them at the cell.
  own_ = new (std::nothrow) double[N_]();
  if (!own_) return release(), false;
  start_ = N_VMake_Serial(N_, own_, context_);
  out_ = N_VMake_Serial(N_, own_, context_);
  if (!start_ || !out_) return release(), false;
  cvode_ = CVodeCreate(s.lmm == ADAMS ? CV_ADAMS : CV_BDF, context_);
  bool ok = cvode_ != nullptr && detail::compat::quiet_integrator(cvode_) &&
            CVodeInit(cvode_, rhs, 0.0, start_) == CV_SUCCESS &&
            CVodeSetUserData(cvode_, this) == CV_SUCCESS &&
            CVodeSetMaxNumSteps(cvode_, s.max_steps) == CV_SUCCESS;
  if (ok && s.max_order > 0) ok = CVodeSetMaxOrd(cvode_, s.max_order) == CV_SUCCESS;
  if (ok && s.abstols) {
    tolerances_ = N_VNew_Serial(N_, context_);
    ok = tolerances_ != nullptr;
    if (ok) {
      std::memcpy(N_VGetArrayPointer(tolerances_), s.abstols, sizeof(double) * N_);
      ok = CVodeSVtolerances(cvode_, s.reltol, tolerances_) == CV_SUCCESS;
    }
  } else if (ok) {
    ok = CVodeSStolerances(cvode_, s.reltol, s.abstol) == CV_SUCCESS;
  }
  if (!ok) return release(), false;
  if (s.solver == CellSolver::klu) {
    nnz_ = s.nnz;
    matrix_ = SUNSparseMatrix(N_, N_, nnz_, CSR_MAT, context_);
    row_starts_ = new (std::nothrow) long[N_ + 1];
    columns_ = new (std::nothrow) long[nnz_];
    if (!matrix_ || !row_starts_ || !columns_) return release(), false;
    std::copy(s.row_starts, s.row_starts + N_ + 1, row_starts_);
    std::copy(s.columns, s.columns + nnz_, columns_);
    solver_ = SUNLinSol_KLU(start_, matrix_, context_);
  } else {
    matrix_ = SUNDenseMatrix(N_, N_, context_);
    if (!matrix_) return release(), false;
    solver_ = SUNLinSol_Dense(start_, matrix_, context_);
    if (solver_) {
      detail::use_layer_matrix_kernels(matrix_);
      if (s.solver == CellSolver::dense_lapack) {
        detail::use_lapack_dense_solver_kernels(solver_);
      } else {
        detail::use_layer_dense_solver_kernels(solver_);
      }
    }
  }
  if (!solver_ || CVodeSetLinearSolver(cvode_, solver_, matrix_) != CV_SUCCESS)
    return release(), false;
  CVLsJacFn jac = s.solver == CellSolver::klu ? sparse_jac
                  : functions_.dense_jac      ? dense_jac
                                              : nullptr;
  if (CVodeSetJacFn(cvode_, jac) != CV_SUCCESS) return release(), false;
  return true;
}

CellOutcome CellIntegrator::advance(int cell, double t, double dt, const double* y, double* out,
                                    const CellAttempt& attempt) {
  CellOutcome outcome;
  cell_ = cell;
  // CVODE only reads the initial values (it copies them into its history).
  N_VSetArrayPointer(const_cast<double*>(y), start_);
  N_VSetArrayPointer(out, out_);
  const double tout = t + dt;
  int flag = CVodeReInit(cvode_, t, start_);
  if (flag == CV_SUCCESS) flag = CVodeSetInitStep(cvode_, attempt.first_step);
  if (flag == CV_SUCCESS) flag = CVodeSetMaxStep(cvode_, attempt.max_step);
  if (flag == CV_SUCCESS) flag = CVodeSetStopTime(cvode_, tout);
  if (flag == CV_SUCCESS) {
    double reached = t;
    flag = CVode(cvode_, tout, out_, &reached, CV_NORMAL);
  }
  outcome.result = flag == CV_TSTOP_RETURN ? SUCCESS : classic_result(flag);
  long nfe = 0, nfe_ls = 0, netf = 0, ncfn = 0;
  CVodeGetNumSteps(cvode_, &outcome.steps);
  CVodeGetNumRhsEvals(cvode_, &nfe);
  CVodeGetNumLinRhsEvals(cvode_, &nfe_ls);
  CVodeGetNumJacEvals(cvode_, &outcome.jacobian_evaluations);
  CVodeGetNumErrTestFails(cvode_, &netf);
  CVodeGetNumNonlinSolvConvFails(cvode_, &ncfn);
  CVodeGetCurrentStep(cvode_, &outcome.next_step);
  outcome.f_evaluations = nfe + nfe_ls;
  outcome.failures = netf + ncfn;
  outcome.error_test_failures = netf;
  outcome.convergence_failures = ncfn;
  // No view keeps the caller's storage.
  N_VSetArrayPointer(own_, start_);
  N_VSetArrayPointer(own_, out_);
  return outcome;
}

int CellIntegrator::rhs(double t, N_Vector y, N_Vector ydot, void* self) {
  auto* me = static_cast<CellIntegrator*>(self);
  return me->functions_.rhs(me->functions_.context, me->cell_, t, NV_DATA_S(y), NV_DATA_S(ydot));
}

int CellIntegrator::dense_jac(double t, N_Vector y, N_Vector fy, SUNMatrix J, void* self, N_Vector,
                              N_Vector, N_Vector) {
  auto* me = static_cast<CellIntegrator*>(self);
  return me->functions_.dense_jac(me->functions_.context, me->cell_, t, NV_DATA_S(y), NV_DATA_S(fy),
                                  SM_DATA_D(J));
}

int CellIntegrator::sparse_jac(double t, N_Vector y, N_Vector fy, SUNMatrix J, void* self, N_Vector,
                               N_Vector, N_Vector) {
  auto* me = static_cast<CellIntegrator*>(self);
  // SUNDIALS zeroes the pattern with the values: it goes back every time.
  std::copy(me->row_starts_, me->row_starts_ + me->N_ + 1, SM_INDEXPTRS_S(J));
  std::copy(me->columns_, me->columns_ + me->nnz_, SM_INDEXVALS_S(J));
  return me->functions_.sparse_jac(me->functions_.context, me->cell_, t, NV_DATA_S(y),
                                   NV_DATA_S(fy), SM_DATA_S(J));
}

}  // namespace cvode_classic
