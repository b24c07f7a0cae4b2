// SUNDIALS 6 called directly, as a user who skips the component would: one
// context for the process, then per integration create, configure,
// integrate through the output times and free. The callbacks call the same
// model functions as the component's problem ports do.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <cvodes/cvodes.h>
#include <cvodes/cvodes_diag.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "harness/AllocationCounter.h"
#include "harness/Integration.h"
#include "models/SolverOptions.h"

namespace bench {

SUNContext direct_context();  // created on first use, kept for the process

namespace direct_callbacks {

template <class Model>
int rhs(sunrealtype t, N_Vector y, N_Vector ydot, void* user_data) {
  static_cast<Model*>(user_data)->rhs(t, NV_DATA_S(y), NV_DATA_S(ydot));
  return 0;
}

template <class Model>
int dense_jacobian(sunrealtype t, N_Vector y, N_Vector, SUNMatrix J, void* user_data, N_Vector,
                   N_Vector, N_Vector) {
  static_cast<Model*>(user_data)->dense_jacobian(t, NV_DATA_S(y), SUNDenseMatrix_Cols(J));
  return 0;
}

template <class Model>
int band_jacobian(sunrealtype t, N_Vector y, N_Vector, SUNMatrix J, void* user_data, N_Vector,
                  N_Vector, N_Vector) {
  static_cast<Model*>(user_data)->band_jacobian(t, NV_DATA_S(y), J);
  return 0;
}

// SUNDIALS zeroes the pattern with the values: it goes back in every time.
template <class Model>
int sparse_jacobian(sunrealtype t, N_Vector y, N_Vector, SUNMatrix J, void* user_data, N_Vector,
                    N_Vector, N_Vector) {
  Model* model = static_cast<Model*>(user_data);
  std::vector<long> starts(NV_LENGTH_S(y) + 1), columns(model->nnz());
  model->pattern(starts.data(), columns.data());
  std::copy(starts.begin(), starts.end(), SM_INDEXPTRS_S(J));
  std::copy(columns.begin(), columns.end(), SM_INDEXVALS_S(J));
  model->sparse_jacobian(t, NV_DATA_S(y), J);
  return 0;
}

template <class Model>
int precond_setup(sunrealtype t, N_Vector y, N_Vector, sunbooleantype jok, sunbooleantype* jcur,
                  sunrealtype gamma, void* user_data) {
  int current = 0;
  const int result =
      static_cast<Model*>(user_data)->precond_setup(t, NV_DATA_S(y), jok, &current, gamma);
  *jcur = current;
  return result;
}

template <class Model>
int precond_solve(sunrealtype, N_Vector, N_Vector, N_Vector r, N_Vector z, sunrealtype, sunrealtype,
                  int, void* user_data) {
  return static_cast<Model*>(user_data)->precond_solve(NV_DATA_S(r), NV_DATA_S(z));
}

}  // namespace direct_callbacks

template <class Model>
class DirectSide : public Side {
 public:
  explicit DirectSide(Model& model) : model(model), opts(model.options()), y0(opts.N) {
    model.initial(y0.data());
  }
  ~DirectSide() override { release(); }
  const char* name() const override { return "direct"; }
  // Always usable; these let a control case put the direct side on both sides.
  bool ok() const { return true; }
  std::string error() const { return std::string(); }
  size_t outputs() const override { return opts.output_times.size(); }

  void begin(bool observe_this) override {
    observe = observe_this;
    flag = CV_SUCCESS;
    solve_allocations = {};
    if (observe) start_counting();
    at_begin = current_count();

    SUNContext ctx = direct_context();
    const sunindextype n = opts.N;
    y = N_VNew_Serial(n, ctx);
    std::copy(y0.begin(), y0.end(), NV_DATA_S(y));
    mem = CVodeCreate(CV_BDF, ctx);
    CVodeSetErrFile(mem, stdout);
    CVodeInit(mem, direct_callbacks::rhs<Model>, opts.t0, y);
    if (opts.vector_atol) {
      abstol = N_VNew_Serial(n, ctx);
      std::copy(opts.atol_vector.begin(), opts.atol_vector.end(), NV_DATA_S(abstol));
      CVodeSVtolerances(mem, opts.rtol, abstol);
    } else {
      CVodeSStolerances(mem, opts.rtol, opts.atol);
    }
    CVodeSetUserData(mem, &model);
    // The component's default optional inputs, given here the same way.
    CVodeSetMaxOrd(mem, 5);
    CVodeSetMaxNumSteps(mem, 500);
    CVodeSetMaxHnilWarns(mem, 10);
    CVodeSetInitStep(mem, 0.0);
    CVodeSetMaxStep(mem, 1.0e200);

    if constexpr (Model::kLinearSolver == LinearSolver::Dense) {
      A = SUNDenseMatrix(n, n, ctx);
      LS = SUNLinSol_Dense(y, A, ctx);
      CVodeSetLinearSolver(mem, LS, A);
      CVodeSetJacFn(mem, opts.own_jacobian ? direct_callbacks::dense_jacobian<Model> : nullptr);
    } else if constexpr (Model::kLinearSolver == LinearSolver::Band) {
      A = SUNBandMatrix(n, opts.mupper, opts.mlower, ctx);
      LS = SUNLinSol_Band(y, A, ctx);
      CVodeSetLinearSolver(mem, LS, A);
      CVodeSetJacFn(mem, opts.own_jacobian ? direct_callbacks::band_jacobian<Model> : nullptr);
    } else if constexpr (Model::kLinearSolver == LinearSolver::Diag) {
      CVDiag(mem);
    } else if constexpr (Model::kLinearSolver == LinearSolver::Klu) {
      A = SUNSparseMatrix(n, n, model.nnz(), CSR_MAT, ctx);
      LS = SUNLinSol_KLU(y, A, ctx);
      CVodeSetLinearSolver(mem, LS, A);
      CVodeSetJacFn(mem, direct_callbacks::sparse_jacobian<Model>);
    } else {
      LS = SUNLinSol_SPGMR(y, opts.pretype, opts.maxl > 0 ? opts.maxl : 5, ctx);
      SUNLinSol_SPGMRSetGSType(LS, opts.gs_type == 0 ? SUN_MODIFIED_GS : SUN_CLASSICAL_GS);
      CVodeSetLinearSolver(mem, LS, nullptr);
      CVodeSetEpsLin(mem, opts.delta > 0.0 ? opts.delta : 0.05);
      CVodeSetPreconditioner(mem, direct_callbacks::precond_setup<Model>,
                             direct_callbacks::precond_solve<Model>);
    }
  }

  void advance(size_t output) override {
    if (flag < 0) return;
    const AllocationCount before = current_count();
    sunrealtype t = 0.0;
    flag = CVode(mem, opts.output_times[output], y, &t, CV_NORMAL);
    solve_allocations += current_count() - before;
  }

  Integration finish() override {
    Integration out;
    out.ok = flag >= 0;
    if (!out.ok) out.error = "CVode returned " + std::to_string(flag);
    if (observe) {
      read_counters(mem, out.counters);
      out.rhs_in_solve = out.counters.nfe;
      double sum = 0.0;
      for (sunindextype i = 0; i < opts.N; ++i) sum += NV_DATA_S(y)[i];
      out.checksum = sum;
      if (opts.N <= kFinalStateSize) out.final_state.assign(NV_DATA_S(y), NV_DATA_S(y) + opts.N);
    }
    release();
    if (observe) {
      out.allocations_in_solve = solve_allocations.allocations;
      out.allocations_per_cycle = (current_count() - at_begin).allocations;
      stop_counting();
    }
    return out;
  }

 private:
  void release() {
    if (mem) CVodeFree(&mem);
    SUNLinSolFree(LS);
    SUNMatDestroy(A);
    N_VDestroy(abstol);
    N_VDestroy(y);
    mem = nullptr;
    LS = nullptr;
    A = nullptr;
    abstol = y = nullptr;
  }

  static void read_counters(void* mem, Counters& c) {
    long nfe = 0, nfe_ls = 0;
    CVodeGetNumSteps(mem, &c.nst);
    CVodeGetNumRhsEvals(mem, &nfe);
    CVodeGetNumNonlinSolvIters(mem, &c.nni);
    CVodeGetNumErrTestFails(mem, &c.netf);
    if constexpr (Model::kLinearSolver == LinearSolver::Diag) {
      CVDiagGetNumRhsEvals(mem, &nfe_ls);
    } else {
      CVodeGetNumLinRhsEvals(mem, &nfe_ls);
      if constexpr (Model::kLinearSolver == LinearSolver::Spgmr) {
        CVodeGetNumPrecEvals(mem, &c.nje);
        CVodeGetNumLinIters(mem, &c.nli);
      } else {
        CVodeGetNumJacEvals(mem, &c.nje);
      }
    }
    c.nfe = nfe + nfe_ls;
  }

  Model& model;
  const SolverOptions& opts;
  std::vector<double> y0;
  // The integration under way.
  bool observe = false;
  int flag = CV_SUCCESS;
  N_Vector y = nullptr, abstol = nullptr;
  void* mem = nullptr;
  SUNMatrix A = nullptr;
  SUNLinearSolver LS = nullptr;
  AllocationCount at_begin, solve_allocations;
};

}  // namespace bench
