// CVDense, CVBand, CVDiag, CVSpgmr and the other Krylov solvers: the classic attach calls, carried
// out with SUNDIALS' matrices, linear solvers and the CVLS interface. What differs between the
// solvers on SUNDIALS' side is in their descriptors (linear_solver_kinds.cpp).
#include <cstdio>
#include <initializer_list>
#include <new>

#include <cvodes/cvodes.h>
#include <cvodes/cvodes_diag.h>
#include <cvodes/cvodes_ls.h>

#include "integrator/allocation_gate.h"
#include "integrator/clone_reserve.h"
#include "integrator/cvode_classic.h"
#include "integrator/integrator_record.h"
#include "integrator/lapack_kernels.h"
#include "integrator/linear_solver_kinds.h"
#include "integrator/messages.h"
#include "integrator/sundials_compat.h"
#include "integrator/sundials_context.h"
#include "integrator/trampolines.h"

namespace cvode_classic {
namespace {

using detail::IntegratorRecord;
using detail::LinearSolverKind;
using detail::LinearSolverRequest;
using detail::SolverArguments;
namespace kinds = detail::kinds;

// The classic Krylov dimension for a non-positive maxl.
constexpr int kDefaultMaxl = 5;

// A Krylov space cannot grow beyond N, so a larger maxl buys nothing but
// memory; the default stays as it is for the smallest systems.
int krylov_dimension(int maxl, int N) {
  if (maxl <= 0) return kDefaultMaxl;
  return maxl < N || maxl <= kDefaultMaxl ? maxl : (N > kDefaultMaxl ? N : kDefaultMaxl);
}

int from_cvls(int flag) { return flag == CVLS_MEM_FAIL ? LMEM_FAIL : LIN_ILL_INPUT; }

LinearSolverRequest request_for(const LinearSolverKind& kind) {
  LinearSolverRequest q;
  q.kind = &kind;
  return q;
}

// Once SUNDIALS holds other solver objects (or none, after its CVDiag): the
// earlier ones are no longer used.
void drop_solver_objects(IntegratorRecord& r) {
  if (r.linear_solver) SUNLinSolFree(r.linear_solver);
  if (r.matrix) SUNMatDestroy(r.matrix);
  if (r.saved_jacobian) SUNMatDestroy(r.saved_jacobian);
  r.linear_solver = nullptr;
  r.matrix = nullptr;
  r.saved_jacobian = nullptr;
}

// Hands a new solver (and matrix, with the clone of it the first solve will
// take) to SUNDIALS, then frees the ones it replaces. When SUNDIALS refuses,
// the new ones are freed and nothing counts as attached.
int attach(IntegratorRecord& r, const LinearSolverRequest& q, SUNLinearSolver ls, SUNMatrix A,
           SUNMatrix saved_jacobian) {
  const int flag = CVodeSetLinearSolver(r.cvode, ls, A);
  if (flag != CVLS_SUCCESS) {
    SUNLinSolFree(ls);
    if (A) SUNMatDestroy(A);
    if (saved_jacobian) SUNMatDestroy(saved_jacobian);
    r.linear_solver_attached = false;
    return from_cvls(flag);
  }
  drop_solver_objects(r);
  r.linear_solver = ls;
  r.matrix = A;
  r.saved_jacobian = saved_jacobian;
  r.linear_solver_attached = true;
  r.request = q;
  if (!q.kind->jacobian) return LIN_SUCCESS;
  // A null classic Jacobian leaves SUNDIALS' difference quotients in place.
  const bool classic_jacobian = q.dense_jac || q.band_jac || q.sparse_jac;
  return CVodeSetJacFn(r.cvode, classic_jacobian ? q.kind->jacobian : nullptr) == CVLS_SUCCESS
             ? LIN_SUCCESS
             : LIN_ILL_INPUT;
}

// Under functional iteration the classic integrator used no linear solver, and
// SUNDIALS would change the run if one were attached: only record the request.
bool functional(IntegratorRecord& r, const LinearSolverRequest& q) {
  if (r.iter != FUNCTIONAL) return false;
  r.request = q;
  return true;
}

int no_memory(IntegratorRecord& r, const LinearSolverKind& kind) {
  detail::write_line(detail::message_file(r), kind.no_memory_line);
  return LMEM_FAIL;
}

bool lapack(const IntegratorRecord& r) { return r.direct_kernels == LAPACK_KERNELS; }

// The error-weight copy that Jacobian and preconditioner callbacks receive
// (also the template of the linear solver), and for the Krylov solvers the
// three scratch vectors of the preconditioner setup: made on first need, kept
// until CVodeFree. False when memory cannot be had. Each is asked for even
// after one could not be had: over ranks a new vector is a call every rank
// makes, so the count of them must not depend on this rank's memory.
bool make_work_vectors(IntegratorRecord& r, bool scratch) {
  bool had = true;
  for (N_Vector* v : {&r.ewt, &r.vtemp1, &r.vtemp2, &r.vtemp3}) {
    if (!*v) *v = N_VNew(r.N, r.machEnv);
    had = had && *v != nullptr;
    if (!scratch) break;
  }
  return had;
}

// The work vectors, the kind's matrix (when it has one) with the clone that
// the first solve takes of it, and solver with its kernels, made inside a
// reserve of the clones SUNDIALS will make and attached; then finish(ls),
// still inside the reserve. Whatever cannot be had fails the call with the
// kind's line, and what was made for it is freed.
template <typename Finish>
int make_and_attach(IntegratorRecord& r, const LinearSolverRequest& q, const SolverArguments& a,
                    Finish finish) {
  const LinearSolverKind& kind = *q.kind;
  if (!make_work_vectors(r, kind.krylov)) return no_memory(r, kind);
  SUNContext ctx = detail::context();
  SUNMatrix A = nullptr;
  SUNMatrix saved_jacobian = nullptr;
  if (kind.make_matrix) {
    A = detail::allocation_permitted() ? kind.make_matrix(a, ctx) : nullptr;
    if (A && detail::allocation_permitted()) saved_jacobian = kind.make_matrix(a, ctx);
    if (!saved_jacobian) {
      if (A) SUNMatDestroy(A);
      return no_memory(r, kind);
    }
  }
  detail::CloneReserve clones(kind.clones.of(a.krylov), r.N);
  SUNLinearSolver ls = nullptr;
  if (clones.had() && detail::allocation_permitted()) ls = kind.make_solver(r.ewt, A, a, ctx);
  if (!ls) {
    if (A) SUNMatDestroy(A);
    if (saved_jacobian) SUNMatDestroy(saved_jacobian);
    return no_memory(r, kind);
  }
  if (kind.use_kernels) kind.use_kernels(ls, A, a.lapack);
  // A clone has its template's operations.
  if (saved_jacobian) *saved_jacobian->ops = *A->ops;
  const int result = attach(r, q, ls, A, saved_jacobian);
  return result == LIN_SUCCESS ? finish(ls) : result;
}

int attached(SUNLinearSolver) { return LIN_SUCCESS; }

SolverArguments arguments_for(const IntegratorRecord& r) {
  SolverArguments a;
  a.N = r.N;
  a.lapack = lapack(r);
  return a;
}

}  // namespace

int CVDense(void* cvode_mem, CVDenseJacFn djac, void* jac_data) {
  const LinearSolverKind& kind = kinds::dense;
  IntegratorRecord* r = detail::record_of(cvode_mem, kind.null_memory_line);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  LinearSolverRequest q = request_for(kind);
  q.dense_jac = djac;
  q.jac_data = jac_data;
  if (functional(*r, q)) return LIN_SUCCESS;
  return make_and_attach(*r, q, arguments_for(*r), attached);
}

int CVBand(void* cvode_mem, int mupper, int mlower, CVBandJacFn bjac, void* jac_data) {
  const LinearSolverKind& kind = kinds::band;
  IntegratorRecord* r = detail::record_of(cvode_mem, kind.null_memory_line);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  if (mupper < 0 || mupper >= r->N || mlower < 0 || mlower >= r->N) {
    detail::write_line(detail::message_file(*r), messages::kBandBadWidth);
    return LIN_ILL_INPUT;
  }
  LinearSolverRequest q = request_for(kind);
  q.band_jac = bjac;
  q.mupper = mupper;
  q.mlower = mlower;
  q.jac_data = jac_data;
  if (functional(*r, q)) return LIN_SUCCESS;
  SolverArguments a = arguments_for(*r);
  a.mupper = mupper;
  a.mlower = mlower;
  return make_and_attach(*r, q, a, attached);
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
    return LMEM_FAIL;
  }
  r->direct_kernels = kernels;
  return LIN_SUCCESS;
}

// CVODE's own diagonal solver: no matrix or solver object of the layer's.
int CVDiag(void* cvode_mem) {
  const LinearSolverKind& kind = kinds::diag;
  IntegratorRecord* r = detail::record_of(cvode_mem, kind.null_memory_line);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  LinearSolverRequest q = request_for(kind);
  if (functional(*r, q)) return LIN_SUCCESS;
  if (!detail::allocation_permitted()) return no_memory(*r, kind);
  detail::CloneReserve clones(kind.clones.of(0), r->N);
  if (!clones.had()) return no_memory(*r, kind);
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
  const LinearSolverKind& kind;
  int pretype;
  int gstype;  // read where the kind uses it
  int maxl;
  int maxrs;  // likewise
  double delta;
};

void write_krylov_line(IntegratorRecord& r, const char* format, const char* name) {
  char line[160];
  std::snprintf(line, sizeof line, format, name);
  detail::write_line(detail::message_file(r), line);
}

// The checks, the request and the attachment shared by every Krylov solver.
int attach_krylov(void* cvode_mem, const KrylovCall& c, CVSpgmrPrecondFn precond,
                  CVSpgmrPSolveFn psolve, void* P_data) {
  const LinearSolverKind& kind = c.kind;
  IntegratorRecord* r = detail::record_of(cvode_mem, kind.null_memory_line);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  auto refuse = [&](const char* format) {
    write_krylov_line(*r, format, kind.name);
    return LIN_ILL_INPUT;
  };
  if (c.pretype < NONE || c.pretype > BOTH) return refuse(messages::kKrylovBadPretype);
  if (kind.uses_gstype && c.gstype != cvode_classic::MODIFIED_GS &&
      c.gstype != cvode_classic::CLASSICAL_GS)
    return refuse(messages::kKrylovBadGstype);
  if (c.delta < 0.0) return refuse(messages::kKrylovBadDelta);
  if (kind.uses_maxrs && c.maxrs < 0) return refuse(messages::kKrylovBadMaxrs);
  LinearSolverRequest q = request_for(kind);
  q.precond = precond;
  q.psolve = psolve;
  q.jac_data = P_data;
  r->jtimes = nullptr;
  r->jtimes_data = nullptr;
  if (functional(*r, q)) return LIN_SUCCESS;
  SolverArguments a = arguments_for(*r);
  // The classic preconditioning codes equal SUNDIALS' SUN_PREC_NONE..SUN_PREC_BOTH.
  a.pretype = c.pretype;
  a.gstype = c.gstype == cvode_classic::MODIFIED_GS ? SUN_MODIFIED_GS : SUN_CLASSICAL_GS;
  a.krylov = krylov_dimension(c.maxl, r->N);
  a.maxrs = c.maxrs;
  return make_and_attach(*r, q, a, [&](SUNLinearSolver ls) -> int {
    // delta 0 selects SUNDIALS' default factor, 0.05, the classic default too.
    int flag = CVodeSetEpsLin(r->cvode, c.delta);
    if (flag == CVLS_SUCCESS) {
      // Without preconditioning the classic solver never calls the setup; SUNDIALS
      // would, whenever one is installed.
      const bool setup_used = precond != nullptr && c.pretype != NONE;
      flag =
          CVodeSetPreconditioner(r->cvode, setup_used ? detail::precond_setup_trampoline : nullptr,
                                 psolve ? detail::precond_solve_trampoline : nullptr);
    }
    if (flag != CVLS_SUCCESS) return from_cvls(flag);
    // SPGMR and SPFGMR make their Krylov bases when first initialised, which
    // SUNDIALS leaves to the first solve: made here, inside the reserve, a basis
    // that cannot be had fails the attachment instead. Their other refusals (a
    // preconditioning side without a solve) come before they make anything, and
    // stay the first solve's to report.
    if (SUNLinSolInitialize(ls) == detail::compat::kSolverMemoryFailure) {
      r->linear_solver_attached = false;
      return no_memory(*r, kind);
    }
    return LIN_SUCCESS;
  });
}

}  // namespace

int CVSpgmr(void* cvode_mem, int pretype, int gstype, int maxl, double delta,
            CVSpgmrPrecondFn precond, CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(cvode_mem, {kinds::spgmr, pretype, gstype, maxl, 0, delta}, precond, psolve,
                       P_data);
}

int CVSpbcg(void* cvode_mem, int pretype, int maxl, double delta, CVSpgmrPrecondFn precond,
            CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(cvode_mem, {kinds::spbcgs, pretype, MODIFIED_GS, maxl, 0, delta}, precond,
                       psolve, P_data);
}

int CVSptfqmr(void* cvode_mem, int pretype, int maxl, double delta, CVSpgmrPrecondFn precond,
              CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(cvode_mem, {kinds::sptfqmr, pretype, MODIFIED_GS, maxl, 0, delta}, precond,
                       psolve, P_data);
}

int CVSpfgmr(void* cvode_mem, int pretype, int gstype, int maxl, int maxrs, double delta,
             CVSpgmrPrecondFn precond, CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(cvode_mem, {kinds::spfgmr, pretype, gstype, maxl, maxrs, delta}, precond,
                       psolve, P_data);
}

int CVPcg(void* cvode_mem, int pretype, int maxl, double delta, CVSpgmrPrecondFn precond,
          CVSpgmrPSolveFn psolve, void* P_data) {
  return attach_krylov(cvode_mem, {kinds::pcg, pretype, MODIFIED_GS, maxl, 0, delta}, precond,
                       psolve, P_data);
}

int CVKlu(void* cvode_mem, long nnz, const long* row_starts, const long* columns,
          CVSparseJacFn sjac, void* jac_data) {
  const LinearSolverKind& kind = kinds::klu;
  IntegratorRecord* r = detail::record_of(cvode_mem, kind.null_memory_line);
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
  LinearSolverRequest q = request_for(kind);
  q.sparse_jac = sjac;
  q.jac_data = jac_data;
  try {
    r->sparse_row_starts.assign(row_starts, row_starts + n + 1);
    r->sparse_columns.assign(columns, columns + row_starts[n]);
  } catch (const std::bad_alloc&) {
    return no_memory(*r, kind);
  }
  if (functional(*r, q)) return LIN_SUCCESS;
  SolverArguments a = arguments_for(*r);
  a.nnz = nnz;
  return make_and_attach(*r, q, a, attached);
}

int CVSpilsSetJacTimesVecFn(void* cvode_mem, CVSpilsJacTimesVecFn jtimes, void* jac_data) {
  IntegratorRecord* r = detail::record_of(cvode_mem, messages::kJacTimesNullMem);
  if (!r) return LMEM_FAIL;
  detail::MessageScope scope(r);
  if (!r->request.kind || !r->request.kind->krylov) {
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
