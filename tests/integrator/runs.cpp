// The two runs of runs.h.
#include "runs.h"

#include <gtest/gtest.h>

#include "support/direct_sundials.h"

namespace integrator_test {

Method robertson_method() {
  Method m;
  m.reltol = 1e-4;
  m.abstol = {1e-8, 1e-14, 1e-6};
  return m;
}

Method advection_diffusion_method() {
  Method m;
  m.reltol = 0.0;
  m.abstol = {1e-5};
  return m;
}

Method heat_method() {
  Method m;
  m.reltol = 1e-5;
  m.abstol = {1e-7};
  return m;
}

ReferenceRun::ReferenceRun(CVRhsFn f, void* user_data, double t0, const std::vector<double>& y0,
                           const Method& method) {
  ctx_ = direct_sundials::make_context();
  EXPECT_NE(ctx_, nullptr);
  const auto n = static_cast<sunindextype>(y0.size());
  y_ = N_VNew_Serial(n, ctx_);
  for (sunindextype i = 0; i < n; ++i) NV_Ith_S(y_, i) = y0[i];
  mem_ = CVodeCreate(method.lmm == cc::ADAMS ? CV_ADAMS : CV_BDF, ctx_);
  EXPECT_EQ(CVodeInit(mem_, f, t0, y_), CV_SUCCESS);
  if (method.abstol.size() == 1) {
    EXPECT_EQ(CVodeSStolerances(mem_, method.reltol, method.abstol[0]), CV_SUCCESS);
  } else {
    abstol_ = N_VNew_Serial(n, ctx_);
    for (sunindextype i = 0; i < n; ++i) NV_Ith_S(abstol_, i) = method.abstol[i];
    EXPECT_EQ(CVodeSVtolerances(mem_, method.reltol, abstol_), CV_SUCCESS);
  }
  EXPECT_EQ(CVodeSetUserData(mem_, user_data), CV_SUCCESS);
  if (method.iter == cc::FUNCTIONAL) {
    nls_ = SUNNonlinSol_FixedPoint(y_, 0, ctx_);
    EXPECT_EQ(CVodeSetNonlinearSolver(mem_, nls_), CV_SUCCESS);
  }
}

ReferenceRun::~ReferenceRun() {
  CVodeFree(&mem_);
  if (ls_) SUNLinSolFree(ls_);
  if (A_) SUNMatDestroy(A_);
  if (nls_) SUNNonlinSolFree(nls_);
  if (abstol_) N_VDestroy(abstol_);
  N_VDestroy(y_);
  SUNContext_Free(&ctx_);
}

void ReferenceRun::dense(CVLsJacFn jac) {
  const sunindextype n = NV_LENGTH_S(y_);
  A_ = SUNDenseMatrix(n, n, ctx_);
  ls_ = SUNLinSol_Dense(y_, A_, ctx_);
  EXPECT_EQ(CVodeSetLinearSolver(mem_, ls_, A_), CVLS_SUCCESS);
  EXPECT_EQ(CVodeSetJacFn(mem_, jac), CVLS_SUCCESS);
}

void ReferenceRun::band(int mupper, int mlower, CVLsJacFn jac) {
  A_ = SUNBandMatrix(NV_LENGTH_S(y_), mupper, mlower, ctx_);
  ls_ = SUNLinSol_Band(y_, A_, ctx_);
  EXPECT_EQ(CVodeSetLinearSolver(mem_, ls_, A_), CVLS_SUCCESS);
  EXPECT_EQ(CVodeSetJacFn(mem_, jac), CVLS_SUCCESS);
}

void ReferenceRun::diag() {
  EXPECT_EQ(CVDiag(mem_), CVDIAG_SUCCESS);
  diag_ = true;
}

void ReferenceRun::spgmr(int pretype, int gstype, int maxl, double delta, CVLsPrecSetupFn psetup,
                         CVLsPrecSolveFn psolve) {
  ls_ = SUNLinSol_SPGMR(y_, pretype, maxl, ctx_);
  EXPECT_EQ(SUNLinSol_SPGMRSetGSType(ls_, gstype), 0);
  EXPECT_EQ(CVodeSetLinearSolver(mem_, ls_, nullptr), CVLS_SUCCESS);
  EXPECT_EQ(CVodeSetEpsLin(mem_, delta), CVLS_SUCCESS);
  EXPECT_EQ(CVodeSetPreconditioner(mem_, psetup, psolve), CVLS_SUCCESS);
}

Outcome ReferenceRun::run(const std::vector<double>& touts) {
  Outcome out;
  for (double tout : touts) {
    sunrealtype t = 0.0;
    out.last_result = CVode(mem_, tout, y_, &t, CV_NORMAL);
    out.times.push_back(t);
    out.solutions.emplace_back(NV_DATA_S(y_), NV_DATA_S(y_) + NV_LENGTH_S(y_));
    if (out.last_result < 0) break;
  }
  long nfe = 0, nfe_ls = 0;
  CVodeGetNumSteps(mem_, &out.nst);
  CVodeGetNumRhsEvals(mem_, &nfe);
  if (diag_) {
    CVDiagGetNumRhsEvals(mem_, &nfe_ls);
  } else if (ls_) {
    CVodeGetNumLinRhsEvals(mem_, &nfe_ls);
  }
  out.nfe = nfe + nfe_ls;
  CVodeGetNumNonlinSolvIters(mem_, &out.nni);
  CVodeGetNumErrTestFails(mem_, &out.netf);
  CVodeGetNumLinSolvSetups(mem_, &out.nsetups);
  if (A_) CVodeGetNumJacEvals(mem_, &out.nje);
  return out;
}

ClassicRun::ClassicRun(cc::RhsFn f, void* f_data, double t0, const std::vector<double>& y0,
                       const Method& method, FILE* errfp, int optIn,
                       const std::function<void(long*, double*)>& options) {
  const auto n = static_cast<long>(y0.size());
  y0_ = cc::N_VNew(n, nullptr);
  y_ = cc::N_VNew(n, nullptr);
  for (long i = 0; i < n; ++i) cc::N_VData(y0_)[i] = y0[i];
  reltol_ = method.reltol;
  void* abstol = &abstol_s_;
  int itol = cc::SS;
  if (method.abstol.size() == 1) {
    abstol_s_ = method.abstol[0];
  } else {
    abstol_v_ = cc::N_VNew(n, nullptr);
    for (long i = 0; i < n; ++i) cc::N_VData(abstol_v_)[i] = method.abstol[i];
    abstol = abstol_v_;
    itol = cc::SV;
  }
  if (options) options(iopt_, ropt_);
  mem_ = cc::CVodeMalloc(static_cast<int>(n), f, t0, y0_, method.lmm, method.iter, itol, &reltol_,
                         abstol, f_data, errfp, optIn, iopt_, ropt_, nullptr);
}

ClassicRun::~ClassicRun() {
  cc::CVodeFree(mem_);
  cc::N_VFree(y0_);
  cc::N_VFree(y_);
  cc::N_VFree(abstol_v_);
}

Outcome ClassicRun::run(const std::vector<double>& touts, int itask) {
  Outcome out;
  for (double tout : touts) {
    double t = 0.0;
    out.last_result = cc::CVode(mem_, tout, y_, &t, itask);
    out.times.push_back(t);
    out.solutions.emplace_back(cc::N_VData(y_), cc::N_VData(y_) + cc::N_VLength(y_));
    if (out.last_result < 0) break;
  }
  out.nst = iopt_[cc::NST];
  out.nfe = iopt_[cc::NFE];
  out.nni = iopt_[cc::NNI];
  out.netf = iopt_[cc::NETF];
  out.nsetups = iopt_[cc::NSETUPS];
  out.nje = iopt_[cc::DENSE_NJE];
  return out;
}

namespace {
// The classic result that stands for a result of SUNDIALS' CVode.
int classic_result_for(int sundials_flag) {
  switch (sundials_flag) {
    case CV_SUCCESS:
      return cc::SUCCESS;
    case CV_TOO_MUCH_WORK:
      return cc::TOO_MUCH_WORK;
    case CV_TOO_MUCH_ACC:
      return cc::TOO_MUCH_ACC;
    case CV_ERR_FAILURE:
      return cc::ERR_FAILURE;
    case CV_CONV_FAILURE:
      return cc::CONV_FAILURE;
    case CV_LINIT_FAIL:
    case CV_LSETUP_FAIL:
      return cc::SETUP_FAILURE;
    case CV_LSOLVE_FAIL:
      return cc::SOLVE_FAILURE;
    default:
      ADD_FAILURE() << "unexpected SUNDIALS result " << sundials_flag;
      return sundials_flag;
  }
}
}  // namespace

void expect_same_run(const Outcome& classic, const Outcome& reference) {
  EXPECT_EQ(classic.last_result, classic_result_for(reference.last_result));
  EXPECT_EQ(classic.nst, reference.nst);
  EXPECT_EQ(classic.nni, reference.nni);
  EXPECT_EQ(classic.netf, reference.netf);
  EXPECT_EQ(classic.nsetups, reference.nsetups);
  EXPECT_EQ(classic.nfe, reference.nfe + 1);
  ASSERT_EQ(classic.times.size(), reference.times.size());
  for (size_t k = 0; k < classic.times.size(); ++k) {
    EXPECT_DOUBLE_EQ(classic.times[k], reference.times[k]) << "output " << k;
    ASSERT_EQ(classic.solutions[k].size(), reference.solutions[k].size());
    for (size_t i = 0; i < classic.solutions[k].size(); ++i) {
      // Both runs do the same arithmetic in the same library: the same bits.
      EXPECT_EQ(classic.solutions[k][i], reference.solutions[k][i])
          << "output " << k << ", component " << i;
    }
  }
}

}  // namespace integrator_test
