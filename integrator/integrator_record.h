// The record behind the handle that CVodeMalloc returns: what the layer made in
// SUNDIALS, the classic callbacks with their data pointers, and what the classic
// callbacks receive that SUNDIALS' callbacks do not offer.
#pragma once

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_nonlinearsolver.h>

#include "integrator/cvode_classic.h"

namespace cvode_classic {
namespace detail {

struct LinearSolverKind;   // linear_solver_kinds.h
struct SensitivityRecord;  // sensitivity_record.h
struct AdjointRecord;      // adjoint_record.h

// What a classic attach call asked for: the solver and the classic callbacks
// with their arguments.
struct LinearSolverRequest {
  const LinearSolverKind* kind = nullptr;  // null until a solver is asked for
  CVDenseJacFn dense_jac = nullptr;
  CVBandJacFn band_jac = nullptr;
  int mupper = 0;
  int mlower = 0;
  CVSpgmrPrecondFn precond = nullptr;
  CVSpgmrPSolveFn psolve = nullptr;
  CVSparseJacFn sparse_jac = nullptr;
  void* jac_data = nullptr;  // also P_data
};

struct IntegratorRecord {
  IntegratorRecord();  // out of line: the sensitivity records are complete only there
  // Frees what was made in SUNDIALS and the work vectors.
  ~IntegratorRecord();
  IntegratorRecord(const IntegratorRecord&) = delete;
  IntegratorRecord& operator=(const IntegratorRecord&) = delete;

  // Made in SUNDIALS and freed with the record.
  void* cvode = nullptr;
  SUNNonlinearSolver nonlinear_solver = nullptr;
  SUNLinearSolver linear_solver = nullptr;
  SUNMatrix matrix = nullptr;
  // The clone of matrix that SUNDIALS makes for its saved Jacobian at the
  // first solve, made with the matrix so that the first solve cannot run out
  // of memory for it (see MatrixCloneScope); null once SUNDIALS has it.
  SUNMatrix saved_jacobian = nullptr;
  // The layer's own work vectors: the copy of the error weights that classic
  // callbacks receive (made by every attach call but CVDiag's), and three
  // scratch vectors for the preconditioner (made by the Krylov solvers' calls).
  // Null until then.
  N_Vector ewt = nullptr;
  N_Vector vtemp1 = nullptr;
  N_Vector vtemp2 = nullptr;
  N_Vector vtemp3 = nullptr;

  // The classic arguments, kept until CVodeFree.
  int N = 0;
  int lmm = BDF;
  int iter = NEWTON;
  RhsFn f = nullptr;
  void* f_data = nullptr;
  // The integrator's own stream on the caller's error file (see CVodeMalloc),
  // closed with the record when owns_errfp.
  FILE* errfp = nullptr;
  bool owns_errfp = false;
  long* iopt = nullptr;
  double* ropt = nullptr;
  void* machEnv = nullptr;  // null for serial vectors

  // The linear solver the classic calls asked for. Under functional iteration
  // it is recorded but not attached to SUNDIALS.
  LinearSolverRequest request;
  bool linear_solver_attached = false;
  // The kernels of the dense and band solvers attached from now on.
  int direct_kernels = BUILTIN_KERNELS;

  // KLU's pattern, put back into the matrix before every Jacobian call.
  std::vector<sunindextype> sparse_row_starts;
  std::vector<sunindextype> sparse_columns;

  // The dense Jacobian as classic callbacks see it; filled per call.
  DenseMatRec dense{};
  // The step count at which ewt was last copied out of SUNDIALS: the weights
  // change only between steps, so one copy per step serves every callback.
  long ewt_step = -1;
  // Evaluations of f that classic callbacks add through nfePtr.
  long nfe_by_callbacks = 0;
  // After CVodeReInit until the next CVode: SUNDIALS resets the linear
  // solver's counters only at the first step, so they are not read.
  bool linear_solver_counts_stale = false;
  // The Jacobian-times-vector product of the Krylov solvers; null for
  // SUNDIALS' difference quotients. Reset by each attach call.
  CVSpilsJacTimesVecFn jtimes = nullptr;
  void* jtimes_data = nullptr;

  // Root functions (CVodeRootInit) and the stop time (CVodeSetStopTime).
  CVRootFn g = nullptr;
  void* g_data = nullptr;
  int nrtfn = 0;
  bool stop_time_given = false;
  double stop_time = 0.0;
  // Whether SUNDIALS holds a stop time it has not yet reached and cleared.
  bool sundials_stop_time_set = false;
  // Set when the layer wrote its own line about a failure that SUNDIALS would
  // report again: SUNDIALS' message is then dropped. Cleared by each CVode.
  bool failure_reported = false;

  // Forward sensitivities (CVodeSensMalloc); null without them.
  std::unique_ptr<SensitivityRecord> sensitivities;
  // Adjoint sensitivities (CVodeAdjMalloc); null without them.
  std::unique_ptr<AdjointRecord> adjoint;

  // An exception a classic callback threw, kept until the layer's call that
  // started the integration can rethrow it outside SUNDIALS.
  std::exception_ptr pending;
};

// The file that messages about this integrator go to.
inline FILE* message_file(const IntegratorRecord& record) {
  return record.errfp ? record.errfp : stdout;
}

// One line of the layer's own, with a newline, flushed.
void write_line(FILE* to, const char* text);

// The record behind a handle; for a null handle, null after null_message on
// standard output (there is no error file then).
IntegratorRecord* record_of(void* cvode_mem, const char* null_message);

}  // namespace detail
}  // namespace cvode_classic
