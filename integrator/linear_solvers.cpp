// CVDense, CVBand, CVDiag, CVSpgmr and the other Krylov solvers: the classic attach calls, carried
// out with SUNDIALS' matrices, linear solvers and the CVLS interface.
#include <cstdio>
#include <initializer_list>
#include <new>

#include <cvode/cvode.h>
#include <cvode/cvode_diag.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunlinsol/sunlinsol_pcg.h>
#include <sunlinsol/sunlinsol_spbcgs.h>
#include <sunlinsol/sunlinsol_spfgmr.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunlinsol/sunlinsol_sptfqmr.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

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
  if (q.kind != LinearSolverKind::dense && q.kind != LinearSolverKind::band &&
      q.kind != LinearSolverKind::klu)
    return LIN_SUCCESS;
  // A null classic Jacobian leaves SUNDIALS' difference quotients in place.
  CVLsJacFn jac = nullptr;
  if (q.kind == LinearSolverKind::dense && q.dense_jac) jac = detail::dense_jacobian_trampoline;
  if (q.kind == LinearSolverKind::band && q.band_jac) jac = detail::band_jacobian_trampoline;
  if (q.kind == LinearSolverKind::klu) jac = detail::sparse_jacobian_trampoline;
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

namespace {

// What a Krylov attach call asked for, beyond the preconditioner callbacks.
struct KrylovCall {
  const char* name;  // the classic call, for its lines
  LinearSolverKind kind;
  int pretype;
  int gstype;  // SPGMR and SPFGMR only
  int maxl;
  int maxrs;  // SPFGMR only
  double delta;
};

void write_krylov_line(IntegratorRecord& r, const char* format, const char* name) {
  char line[160];
  std::snprintf(line, sizeof line, format, name);
  detail::write_line(detail::message_file(r), line);
}

// The vectors each Krylov solver clones when made and first initialised,
// beyond the linear-solver interface's: SPGMR and SPFGMR a basis (SPFGMR two)
// of krylov + 1 and a few more, the others a fixed few. A reserve too large
// is given back unused.
long krylov_clones(LinearSolverKind kind, int krylov) {
  switch (kind) {
    case LinearSolverKind::spgmr:
      return kSpgmrClones + krylov + 1L;
    case LinearSolverKind::spfgmr:
      return 2L * (krylov + 1L) + 4;
    case LinearSolverKind::sptfqmr:
      return 12;
    default:  // SPBCGS, PCG
      return 8;
  }
}

SUNLinearSolver make_krylov(const KrylovCall& c, int maxl, N_Vector y, SUNContext ctx) {
  // The classic preconditioning codes equal SUNDIALS' SUN_PREC_NONE..SUN_PREC_BOTH.
  const int gstype = c.gstype == cvode_classic::MODIFIED_GS ? SUN_MODIFIED_GS : SUN_CLASSICAL_GS;
  SUNLinearSolver ls = nullptr;
  switch (c.kind) {
    case LinearSolverKind::spgmr:
      ls = SUNLinSol_SPGMR(y, c.pretype, maxl, ctx);
      if (ls) SUNLinSol_SPGMRSetGSType(ls, gstype);
      break;
    case LinearSolverKind::spbcgs:
      ls = SUNLinSol_SPBCGS(y, c.pretype, maxl, ctx);
      break;
    case LinearSolverKind::sptfqmr:
      ls = SUNLinSol_SPTFQMR(y, c.pretype, maxl, ctx);
      break;
    case LinearSolverKind::spfgmr:
      ls = SUNLinSol_SPFGMR(y, c.pretype, maxl, ctx);
      if (ls) {
        SUNLinSol_SPFGMRSetGSType(ls, gstype);
        SUNLinSol_SPFGMRSetMaxRestarts(ls, c.maxrs);
      }
      break;
    case LinearSolverKind::pcg:
      ls = SUNLinSol_PCG(y, c.pretype, maxl, ctx);
      break;
    default:
      break;
  }
  return ls;
}

// The checks, the request and the attachment shared by every Krylov solver.
int attach_krylov(void* cvode_mem, const KrylovCall& c, const char* null_message,
                  const char* const* refusals, CVSpgmrPrecondFn precond, CVSpgmrPSolveFn psolve,
                  void* P_data) {
  IntegratorRecord* r = detail::record_of(cvode_mem, null_message);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  // refusals: pretype, gstype, delta, maxrs, memory; each a line of its own
  // (CVSpgmr's) or a format taking the call's name.
  const bool own_lines = c.kind == LinearSolverKind::spgmr;
  auto refuse = [&](int which) {
    if (own_lines) {
      detail::write_line(detail::message_file(*r), refusals[which]);
    } else {
      write_krylov_line(*r, refusals[which], c.name);
    }
  };
  const bool uses_gstype = c.kind == LinearSolverKind::spgmr || c.kind == LinearSolverKind::spfgmr;
  if (c.pretype < NONE || c.pretype > BOTH) {
    refuse(0);
    return LIN_ILL_INPUT;
  }
  if (uses_gstype && c.gstype != cvode_classic::MODIFIED_GS &&
      c.gstype != cvode_classic::CLASSICAL_GS) {
    refuse(1);
    return LIN_ILL_INPUT;
  }
  if (c.delta < 0.0) {
    refuse(2);
    return LIN_ILL_INPUT;
  }
  if (c.maxrs < 0) {
    refuse(3);
    return LIN_ILL_INPUT;
  }
  LinearSolverRequest q{c.kind};
  q.precond = precond;
  q.psolve = psolve;
  q.jac_data = P_data;
  r->jtimes = nullptr;
  r->jtimes_data = nullptr;
  if (functional(*r, q)) return LIN_SUCCESS;
  if (!make_work_vectors(*r, true)) {
    refuse(4);
    return LMEM_FAIL;
  }
  const int krylov = krylov_dimension(c.maxl, r->N);
  detail::CloneReserve clones(kInterfaceClones + krylov_clones(c.kind, krylov), r->N);
  if (!clones.had()) {
    refuse(4);
    return LMEM_FAIL;
  }
  SUNLinearSolver ls =
      detail::allocation_permitted() ? make_krylov(c, krylov, r->ewt, detail::context()) : nullptr;
  if (!ls) {
    refuse(4);
    return LMEM_FAIL;
  }
  const int result = attach(*r, q, ls, nullptr);
  if (result != LIN_SUCCESS) return result;
  // delta 0 selects SUNDIALS' default factor, 0.05, the classic default too.
  int flag = CVodeSetEpsLin(r->cvode, c.delta);
  if (flag == CVLS_SUCCESS) {
    // Without preconditioning the classic solver never calls the setup; SUNDIALS
    // would, whenever one is installed.
    const bool setup_used = precond != nullptr && c.pretype != NONE;
    flag = CVodeSetPreconditioner(r->cvode, setup_used ? detail::precond_setup_trampoline : nullptr,
                                  psolve ? detail::precond_solve_trampoline : nullptr);
  }
  if (flag != CVLS_SUCCESS) return from_cvls(flag);
  // SPGMR and SPFGMR make their Krylov bases when first initialised, which
  // SUNDIALS leaves to the first solve: made here, inside the reserve, a basis
  // that cannot be had fails the attachment instead. Their other refusals (a
  // preconditioning side without a solve) come before they make anything, and
  // stay the first solve's to report.
  if (SUNLinSolInitialize(ls) == SUNLS_MEM_FAIL) {
    r->linear_solver_attached = false;
    refuse(4);
    return LMEM_FAIL;
  }
  return LIN_SUCCESS;
}

constexpr const char* kSpgmrRefusals[] = {messages::kSpgmrBadPretype, messages::kSpgmrBadGstype,
                                          messages::kSpgmrBadDelta, "", messages::kSpgmrNoMemory};
constexpr const char* kKrylovRefusals[] = {messages::kKrylovBadPretype, messages::kKrylovBadGstype,
                                           messages::kKrylovBadDelta, messages::kKrylovBadMaxrs,
                                           messages::kKrylovNoMemory};

}  // namespace

int CVSpgmr(void* cvode_mem, int pretype, int gstype, int maxl, double delta,
            CVSpgmrPrecondFn precond, CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(cvode_mem,
                       {"CVSpgmr", LinearSolverKind::spgmr, pretype, gstype, maxl, 0, delta},
                       messages::kSpgmrNullMem, kSpgmrRefusals, precond, psolve, P_data);
}

int CVSpbcg(void* cvode_mem, int pretype, int maxl, double delta, CVSpgmrPrecondFn precond,
            CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(cvode_mem,
                       {"CVSpbcg", LinearSolverKind::spbcgs, pretype, MODIFIED_GS, maxl, 0, delta},
                       messages::kSpbcgNullMem, kKrylovRefusals, precond, psolve, P_data);
}

int CVSptfqmr(void* cvode_mem, int pretype, int maxl, double delta, CVSpgmrPrecondFn precond,
              CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(
      cvode_mem, {"CVSptfqmr", LinearSolverKind::sptfqmr, pretype, MODIFIED_GS, maxl, 0, delta},
      messages::kSptfqmrNullMem, kKrylovRefusals, precond, psolve, P_data);
}

int CVSpfgmr(void* cvode_mem, int pretype, int gstype, int maxl, int maxrs, double delta,
             CVSpgmrPrecondFn precond, CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(cvode_mem,
                       {"CVSpfgmr", LinearSolverKind::spfgmr, pretype, gstype, maxl, maxrs, delta},
                       messages::kSpfgmrNullMem, kKrylovRefusals, precond, psolve, P_data);
}

int CVPcg(void* cvode_mem, int pretype, int maxl, double delta, CVSpgmrPrecondFn precond,
          CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(cvode_mem,
                       {"CVPcg", LinearSolverKind::pcg, pretype, MODIFIED_GS, maxl, 0, delta},
                       messages::kPcgNullMem, kKrylovRefusals, precond, psolve, P_data);
}

int CVKlu(void* cvode_mem, long nnz, const long* row_starts, const long* columns,
          CVSparseJacFn sjac, void* jac_data) {
  IntegratorRecord* r = detail::record_of(cvode_mem, messages::kKluNullMem);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  FILE* to = detail::message_file(*r);
  if (nnz < 1 || nnz > static_cast<long>(r->N) * r->N) {
    detail::write_line(to, messages::kKluBadNnz);
    return LIN_ILL_INPUT;
  }
  if (sjac == nullptr) {
    detail::write_line(to, messages::kKluNullJac);
    return LIN_ILL_INPUT;
  }
  if (row_starts == nullptr || columns == nullptr) {
    detail::write_line(to, messages::kKluNullPattern);
    return LIN_ILL_INPUT;
  }
  // KLU would read outside the matrix, or past the entries it has room for.
  char line[200];
  const long n = r->N;
  for (long i = 0; i <= n; ++i) {
    if ((i == 0 && row_starts[0] != 0) || (i > 0 && row_starts[i] < row_starts[i - 1])) {
      std::snprintf(line, sizeof line, messages::kKluBadRowStart, i, row_starts[i]);
      detail::write_line(to, line);
      return LIN_ILL_INPUT;
    }
  }
  if (row_starts[n] > nnz) {
    std::snprintf(line, sizeof line, messages::kKluTooManyEntries, row_starts[n], nnz);
    detail::write_line(to, line);
    return LIN_ILL_INPUT;
  }
  for (long i = 0; i < n; ++i) {
    for (long k = row_starts[i]; k < row_starts[i + 1]; ++k) {
      const bool rising = k == row_starts[i] || columns[k] > columns[k - 1];
      if (columns[k] < 0 || columns[k] >= n || !rising) {
        std::snprintf(line, sizeof line, messages::kKluBadColumn, i, columns[k]);
        detail::write_line(to, line);
        return LIN_ILL_INPUT;
      }
    }
  }
  LinearSolverRequest q{LinearSolverKind::klu};
  q.sparse_jac = sjac;
  q.jac_data = jac_data;
  try {
    r->sparse_row_starts.assign(row_starts, row_starts + n + 1);
    r->sparse_columns.assign(columns, columns + row_starts[n]);
  } catch (const std::bad_alloc&) {
    return no_memory(*r, messages::kKluNoMemory);
  }
  if (functional(*r, q)) return LIN_SUCCESS;
  if (!make_work_vectors(*r, false)) return no_memory(*r, messages::kKluNoMemory);
  SUNMatrix A = detail::allocation_permitted()
                    ? SUNSparseMatrix(r->N, r->N, nnz, CSR_MAT, detail::context())
                    : nullptr;
  // KLU brings its own factorisation: no kernels of the layer's to put in.
  return attach_direct(
      *r, q, A, SUNLinSol_KLU, [](SUNLinearSolver) {}, messages::kKluNoMemory);
}

int CVSpilsSetJacTimesVecFn(void* cvode_mem, CVSpilsJacTimesVecFn jtimes, void* jac_data) {
  IntegratorRecord* r = detail::record_of(cvode_mem, messages::kJacTimesNullMem);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  if (!detail::is_krylov(r->request.kind)) {
    detail::write_line(detail::message_file(*r), messages::kJacTimesNoKrylov);
    return LIN_ILL_INPUT;
  }
  r->jtimes = jtimes;
  r->jtimes_data = jac_data;
  // Under functional iteration nothing is attached to use it.
  if (!r->linear_solver_attached) return LIN_SUCCESS;
  const int flag =
      CVodeSetJacTimes(r->cvode, nullptr, jtimes ? detail::jac_times_trampoline : nullptr);
  return flag == CVLS_SUCCESS ? LIN_SUCCESS : from_cvls(flag);
}

}  // namespace cvode_classic
