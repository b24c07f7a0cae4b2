// CVDense, CVBand, CVDiag and CVSpgmr: the classic attach calls, carried out
// with SUNDIALS' matrices, linear solvers and the CVLS interface.
#include <cstdio>
#include <initializer_list>

#include <cvode/cvode.h>
#include <cvode/cvode_diag.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "integrator/allocation_gate.h"
#include "integrator/clone_reserve.h"
#include "integrator/cvode_classic.h"
#include "integrator/integrator_record.h"
#include "integrator/lapack_kernels.h"
#include "integrator/matrix_kernels.h"
#include "integrator/messages.h"
#include "integrator/sundials_context.h"
#include "integrator/trampolines.h"

namespace cvode_classic {
namespace {

using detail::IntegratorRecord;
using detail::LinearSolverKind;
using detail::LinearSolverRequest;

// The classic Krylov dimension for a non-positive maxl.
constexpr int kDefaultMaxl = 5;
// The vectors SUNDIALS clones when a linear solver is attached: the two of
// its linear-solver interface, with the two of SPGMR's own and its Krylov
// basis of maxl + 1; the three of its diagonal solver.
constexpr long kInterfaceClones = 2;
constexpr long kSpgmrClones = 2;
constexpr long kDiagClones = 3;

// A Krylov space cannot grow beyond N, so a larger maxl buys nothing but
// memory; the default stays as it is for the smallest systems.
int krylov_dimension(int maxl, int N) {
  if (maxl <= 0) return kDefaultMaxl;
  return maxl < N || maxl <= kDefaultMaxl ? maxl : (N > kDefaultMaxl ? N : kDefaultMaxl);
}

int from_cvls(int flag) { return flag == CVLS_MEM_FAIL ? LMEM_FAIL : LIN_ILL_INPUT; }

// Once SUNDIALS holds other solver objects (or none, after its CVDiag): the
// earlier ones are no longer used.
void drop_solver_objects(IntegratorRecord& r) {
  if (r.linear_solver) SUNLinSolFree(r.linear_solver);
  if (r.matrix) SUNMatDestroy(r.matrix);
  r.linear_solver = nullptr;
  r.matrix = nullptr;
}

// Hands a new solver (and matrix) to SUNDIALS, then frees the ones it replaces.
// When SUNDIALS refuses, the new ones are freed and nothing counts as attached.
int attach(IntegratorRecord& r, const LinearSolverRequest& q, SUNLinearSolver ls, SUNMatrix A) {
  const int flag = CVodeSetLinearSolver(r.cvode, ls, A);
  if (flag != CVLS_SUCCESS) {
    SUNLinSolFree(ls);
    if (A) SUNMatDestroy(A);
    r.linear_solver_attached = false;
    return from_cvls(flag);
  }
  drop_solver_objects(r);
  r.linear_solver = ls;
  r.matrix = A;
  r.linear_solver_attached = true;
  r.request = q;
  if (q.kind != LinearSolverKind::dense && q.kind != LinearSolverKind::band) return LIN_SUCCESS;
  // A null classic Jacobian leaves SUNDIALS' difference quotients in place.
  CVLsJacFn jac = nullptr;
  if (q.kind == LinearSolverKind::dense && q.dense_jac) jac = detail::dense_jacobian_trampoline;
  if (q.kind == LinearSolverKind::band && q.band_jac) jac = detail::band_jacobian_trampoline;
  return CVodeSetJacFn(r.cvode, jac) == CVLS_SUCCESS ? LIN_SUCCESS : LIN_ILL_INPUT;
}

// Under functional iteration the classic integrator used no linear solver, and
// SUNDIALS would change the run if one were attached: only record the request.
bool functional(IntegratorRecord& r, const LinearSolverRequest& q) {
  if (r.iter != FUNCTIONAL) return false;
  r.request = q;
  return true;
}

int no_memory(IntegratorRecord& r, const char* message) {
  detail::write_line(detail::message_file(r), message);
  return LMEM_FAIL;
}

// A new matrix (null when it could not be had) and the direct solver over it,
// both with the layer's kernels, attached; the matrix is freed when the solver
// cannot be had.
int attach_direct(IntegratorRecord& r, const LinearSolverRequest& q, SUNMatrix A,
                  SUNLinearSolver (*make_solver)(N_Vector, SUNMatrix, SUNContext),
                  void (*use_kernels)(SUNLinearSolver), const char* no_memory_message) {
  if (!A) return no_memory(r, no_memory_message);
  detail::CloneReserve clones(kInterfaceClones, r.N);
  if (!clones.had()) {
    SUNMatDestroy(A);
    return no_memory(r, no_memory_message);
  }
  SUNLinearSolver ls =
      detail::allocation_permitted() ? make_solver(r.ewt, A, detail::context()) : nullptr;
  if (!ls) {
    SUNMatDestroy(A);
    return no_memory(r, no_memory_message);
  }
  detail::use_layer_matrix_kernels(A);
  use_kernels(ls);
  return attach(r, q, ls, A);
}

bool lapack(const IntegratorRecord& r) { return r.direct_kernels == LAPACK_KERNELS; }

// The error-weight copy that Jacobian and preconditioner callbacks receive
// (also the template of the linear solver), and for SPGMR the three scratch
// vectors of the preconditioner setup: made on first need, kept until
// CVodeFree. False when memory cannot be had.
bool make_work_vectors(IntegratorRecord& r, bool scratch) {
  if (!r.ewt) r.ewt = N_VNew(r.N, r.machEnv);
  if (!r.ewt) return false;
  if (!scratch) return true;
  for (N_Vector* v : {&r.vtemp1, &r.vtemp2, &r.vtemp3}) {
    if (!*v) *v = N_VNew(r.N, r.machEnv);
    if (!*v) return false;
  }
  return true;
}

}  // namespace

int CVDense(void* cvode_mem, CVDenseJacFn djac, void* jac_data) {
  IntegratorRecord* r = detail::record_of(cvode_mem, messages::kDenseNullMem);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  LinearSolverRequest q{LinearSolverKind::dense};
  q.dense_jac = djac;
  q.jac_data = jac_data;
  if (functional(*r, q)) return LIN_SUCCESS;
  if (!make_work_vectors(*r, false)) return no_memory(*r, messages::kDenseNoMemory);
  SUNContext ctx = detail::context();
  SUNMatrix A = detail::allocation_permitted() ? SUNDenseMatrix(r->N, r->N, ctx) : nullptr;
  return attach_direct(
      *r, q, A, SUNLinSol_Dense,
      lapack(*r) ? detail::use_lapack_dense_solver_kernels : detail::use_layer_dense_solver_kernels,
      messages::kDenseNoMemory);
}

int CVBand(void* cvode_mem, int mupper, int mlower, CVBandJacFn bjac, void* jac_data) {
  IntegratorRecord* r = detail::record_of(cvode_mem, messages::kBandNullMem);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  if (mupper < 0 || mupper >= r->N || mlower < 0 || mlower >= r->N) {
    detail::write_line(detail::message_file(*r), messages::kBandBadWidth);
    return LIN_ILL_INPUT;
  }
  LinearSolverRequest q{LinearSolverKind::band};
  q.band_jac = bjac;
  q.mupper = mupper;
  q.mlower = mlower;
  q.jac_data = jac_data;
  if (functional(*r, q)) return LIN_SUCCESS;
  if (!make_work_vectors(*r, false)) return no_memory(*r, messages::kBandNoMemory);
  SUNContext ctx = detail::context();
  // SUNDIALS' own factorisation needs room for the fill-in only as far as the
  // matrix reaches; LAPACK's needs all of it.
  SUNMatrix A = nullptr;
  if (detail::allocation_permitted())
    A = lapack(*r) ? SUNBandMatrixStorage(r->N, mupper, mlower, mupper + mlower, ctx)
                   : SUNBandMatrix(r->N, mupper, mlower, ctx);
  return attach_direct(
      *r, q, A, SUNLinSol_Band,
      lapack(*r) ? detail::use_lapack_band_solver_kernels : detail::use_layer_band_solver_kernels,
      messages::kBandNoMemory);
}

int CVSetDirectKernels(void* cvode_mem, int kernels) {
  IntegratorRecord* r = detail::record_of(cvode_mem, messages::kKernelsNullMem);
  if (!r) return LMEM_FAIL;
  if (kernels != BUILTIN_KERNELS && kernels != LAPACK_KERNELS) {
    detail::write_line(detail::message_file(*r), messages::kKernelsBadChoice);
    return LIN_ILL_INPUT;
  }
  if (kernels == LAPACK_KERNELS && !detail::lapack_available()) {
    FILE* to = detail::message_file(*r);
    std::fputs(messages::kKernelsNoLapack, to);
    detail::write_line(to, detail::lapack_library_name());
    return LIN_ILL_INPUT;
  }
  r->direct_kernels = kernels;
  return LIN_SUCCESS;
}

int CVDiag(void* cvode_mem) {
  IntegratorRecord* r = detail::record_of(cvode_mem, messages::kDiagNullMem);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  LinearSolverRequest q{LinearSolverKind::diag};
  if (functional(*r, q)) return LIN_SUCCESS;
  if (!detail::allocation_permitted()) return no_memory(*r, messages::kDiagNoMemory);
  detail::CloneReserve clones(kDiagClones, r->N);
  if (!clones.had()) return no_memory(*r, messages::kDiagNoMemory);
  const int flag = ::CVDiag(r->cvode);
  if (flag != CVDIAG_SUCCESS) {
    r->linear_solver_attached = false;
    return flag == CVDIAG_MEM_FAIL ? LMEM_FAIL : LIN_ILL_INPUT;
  }
  drop_solver_objects(*r);
  r->linear_solver_attached = true;
  r->request = q;
  return LIN_SUCCESS;
}

int CVSpgmr(void* cvode_mem, int pretype, int gstype, int maxl, double delta,
            CVSpgmrPrecondFn precond, CVSpgmrPSolveFn psolve, void* P_data) {
  IntegratorRecord* r = detail::record_of(cvode_mem, messages::kSpgmrNullMem);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  const char* refusal = nullptr;
  if (pretype < NONE || pretype > BOTH) {
    refusal = messages::kSpgmrBadPretype;
  } else if (gstype != cvode_classic::MODIFIED_GS && gstype != cvode_classic::CLASSICAL_GS) {
    refusal = messages::kSpgmrBadGstype;
  } else if (delta < 0.0) {
    refusal = messages::kSpgmrBadDelta;
  }
  if (refusal) {
    detail::write_line(detail::message_file(*r), refusal);
    return LIN_ILL_INPUT;
  }
  LinearSolverRequest q{LinearSolverKind::spgmr};
  q.precond = precond;
  q.psolve = psolve;
  q.jac_data = P_data;
  if (functional(*r, q)) return LIN_SUCCESS;
  if (!make_work_vectors(*r, true)) return no_memory(*r, messages::kSpgmrNoMemory);
  SUNContext ctx = detail::context();
  const int krylov = krylov_dimension(maxl, r->N);
  detail::CloneReserve clones(kInterfaceClones + kSpgmrClones + krylov + 1L, r->N);
  if (!clones.had()) return no_memory(*r, messages::kSpgmrNoMemory);
  // The classic preconditioning codes equal SUNDIALS' SUN_PREC_NONE..SUN_PREC_BOTH.
  SUNLinearSolver ls =
      detail::allocation_permitted() ? SUNLinSol_SPGMR(r->ewt, pretype, krylov, ctx) : nullptr;
  if (!ls) return no_memory(*r, messages::kSpgmrNoMemory);
  SUNLinSol_SPGMRSetGSType(
      ls, gstype == cvode_classic::MODIFIED_GS ? SUN_MODIFIED_GS : SUN_CLASSICAL_GS);
  const int result = attach(*r, q, ls, nullptr);
  if (result != LIN_SUCCESS) return result;
  // delta 0 selects SUNDIALS' default factor, 0.05, the classic default too.
  int flag = CVodeSetEpsLin(r->cvode, delta);
  if (flag == CVLS_SUCCESS) {
    // Without preconditioning the classic solver never calls the setup; SUNDIALS
    // would, whenever one is installed.
    const bool setup_used = precond != nullptr && pretype != NONE;
    flag = CVodeSetPreconditioner(r->cvode, setup_used ? detail::precond_setup_trampoline : nullptr,
                                  psolve ? detail::precond_solve_trampoline : nullptr);
  }
  if (flag != CVLS_SUCCESS) return from_cvls(flag);
  // SPGMR makes its Krylov basis when first initialised, which SUNDIALS
  // leaves to the first solve: made here, inside the reserve, a basis that
  // cannot be had fails the attachment instead. Its other refusals (a
  // preconditioning side without a solve) come before it makes anything, and
  // stay the first solve's to report.
  if (SUNLinSolInitialize(ls) == SUNLS_MEM_FAIL) {
    r->linear_solver_attached = false;
    return no_memory(*r, messages::kSpgmrNoMemory);
  }
  return LIN_SUCCESS;
}

}  // namespace cvode_classic
