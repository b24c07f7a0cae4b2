// Two ways to integrate one problem: through the classic layer and through
// SUNDIALS directly, each with the same method, tolerances and options, so that
// tests can compare what they produce.
#pragma once

#include <functional>
#include <vector>

#include <cvodes/cvodes.h>
#include <cvodes/cvodes_diag.h>
#include <cvodes/cvodes_ls.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunnonlinsol/sunnonlinsol_fixedpoint.h>

#include "integrator/cvode_classic.h"

namespace integrator_test {

namespace cc = cvode_classic;

// What a run produced: the solution at each output time, the times reached
// and the counters the comparison looks at.
// (last_result is the layer's classic result, or SUNDIALS' own for a reference run.)
struct Outcome {
  std::vector<std::vector<double>> solutions;
  std::vector<double> times;
  int last_result = 0;
  long nst = 0, nfe = 0, nni = 0, netf = 0, nje = 0, nsetups = 0;
};

// The method and tolerances shared by both runs.
struct Method {
  int lmm = cc::BDF;
  int iter = cc::NEWTON;
  double reltol = 1e-4;
  std::vector<double> abstol;  // one entry: scalar tolerance
};

// The methods and tolerances most tests run the problems of problems.h with.
Method robertson_method();  // BDF and Newton, one absolute tolerance per species
Method advection_diffusion_method();
Method heat_method();

// SUNDIALS called directly; owns everything it makes.
class ReferenceRun {
 public:
  ReferenceRun(CVRhsFn f, void* user_data, double t0, const std::vector<double>& y0,
               const Method& method);
  ~ReferenceRun();
  ReferenceRun(const ReferenceRun&) = delete;
  ReferenceRun& operator=(const ReferenceRun&) = delete;

  void dense(CVLsJacFn jac);
  void band(int mupper, int mlower, CVLsJacFn jac);
  void diag();
  void spgmr(int pretype, int gstype, int maxl, double delta, CVLsPrecSetupFn psetup,
             CVLsPrecSolveFn psolve);
  void* mem() const { return mem_; }
  SUNContext context() const { return ctx_; }
  N_Vector y() const { return y_; }
  Outcome run(const std::vector<double>& touts);

 private:
  SUNContext ctx_ = nullptr;
  void* mem_ = nullptr;
  N_Vector y_ = nullptr;
  N_Vector abstol_ = nullptr;
  SUNMatrix A_ = nullptr;
  SUNLinearSolver ls_ = nullptr;
  SUNNonlinearSolver nls_ = nullptr;
  bool diag_ = false;
};

// The classic layer; owns everything it makes.
class ClassicRun {
 public:
  ClassicRun(cc::RhsFn f, void* f_data, double t0, const std::vector<double>& y0,
             const Method& method, FILE* errfp = nullptr, int optIn = 0,
             const std::function<void(long*, double*)>& options = {});
  ~ClassicRun();
  ClassicRun(const ClassicRun&) = delete;
  ClassicRun& operator=(const ClassicRun&) = delete;

  void* mem() const { return mem_; }
  long* iopt() { return iopt_; }
  double* ropt() { return ropt_; }
  N_Vector y() const { return y_; }
  Outcome run(const std::vector<double>& touts, int itask = cc::NORMAL);

 private:
  void* mem_ = nullptr;
  N_Vector y0_ = nullptr;
  N_Vector y_ = nullptr;
  N_Vector abstol_v_ = nullptr;
  double reltol_ = 0.0;
  double abstol_s_ = 0.0;
  long iopt_[cc::OPT_SIZE] = {};
  double ropt_[cc::OPT_SIZE] = {};
};

// The same result, the same solutions bit for bit, the same NST, NNI, NETF and
// NSETUPS, and the layer's NFE one higher for its evaluation at creation.
// (NJE and the other linear-solver counters are compared by each test.)
void expect_same_run(const Outcome& classic, const Outcome& reference);

}  // namespace integrator_test
