// CvodeBatchPort: batches of cells set up from the store and advanced by the
// engine (batch_engine.h).
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "component/Halvane.h"
#include "component/batch_messages.h"
#include "component/option_arrays.h"
#include "integrator/lapack_kernels.h"

namespace {

namespace m = component::messages;
using cvode_classic::CellSettings;
using cvode_classic::CellSolver;

template <class... Values>
int refuse(const char* format, Values... values) {
  std::fprintf(stderr, format, values...);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  return -1;
}

// The problem's functions from the integrators' threads. An exception must
// not cross SUNDIALS nor leave a pool thread: it fails the cell's attempt.
int cell_rhs(void* context, int cell, double t, const double* y, double* ydot) {
  Batch& batch = *static_cast<Batch*>(context);
  try {
    return batch.port.held()->f_cell(batch.first_cell + cell, batch.N, t, y, ydot, batch.f_data);
  } catch (...) {
    return -1;
  }
}

int cell_dense_jac(void* context, int cell, double t, const double* y, const double* fy,
                   double* J) {
  Batch& batch = *static_cast<Batch*>(context);
  try {
    return batch.port.held()->dense_jac_cell(batch.first_cell + cell, batch.N, t, y, fy, J,
                                             batch.f_data);
  } catch (...) {
    return -1;
  }
}

int cell_sparse_jac(void* context, int cell, double t, const double* y, const double* fy,
                    double* values) {
  Batch& batch = *static_cast<Batch*>(context);
  try {
    return batch.port.held()->sparse_jac_cell(batch.first_cell + cell, batch.N, t, y, fy, values,
                                              batch.f_data);
  } catch (...) {
    return -1;
  }
}

bool finite_non_negative(double value) { return std::isfinite(value) && value >= 0.0; }

}  // namespace

int Halvane::use_batch_problem() {
  batch.port.declare(services);
  return 0;
}

int Halvane::batch_setup(int cells, int N, const double* abstol, void* f_user_data) {
  batch_free();
  load_defaults_once();
  if (cells < 1 || N < 1) return refuse(m::kBatchBadSize, cells, N);
  const int code = prop->getProp("LinearSolver");
  const bool dense = code == linear_solvers::Dense::code;
  const bool klu = code == linear_solvers::Klu::code;
  if (!dense && !klu) {
    const char* word = linear_solvers::Rows::word_of(code);
    return refuse(m::kBatchLinearSolver, word != nullptr ? word : "(none)");
  }
  const int threads_asked = prop->getProp("BatchThreads");
  if (threads_asked < 0) return refuse(m::kBatchThreads);

  CellSettings settings;
  settings.N = N;
  settings.lmm = prop->getProp("lmm");
  prop->getProp("reltol", settings.reltol);
  prop->getProp("abstol", settings.abstol);
  settings.abstols = abstol;
  const int kernels = prop->getProp("LinearAlgebra");
  bool sound =
      (settings.lmm == cvode_classic::ADAMS || settings.lmm == cvode_classic::BDF) &&
      (kernels == cvode_classic::BUILTIN_KERNELS || kernels == cvode_classic::LAPACK_KERNELS) &&
      finite_non_negative(settings.reltol) && unusable == 0;
  if (abstol == nullptr) sound = sound && finite_non_negative(settings.abstol);
  for (int i = 0; abstol != nullptr && i < N; ++i) sound = sound && finite_non_negative(abstol[i]);
  if (!sound) return refuse(m::kBatchSettings);
  if (prop->getProp("optIn") == 1) {
    const OptionArrays options = option_arrays(*prop);
    // The classic meanings: 0 or less is 500 steps, and the method's maximum.
    if (options.iopt[cvode_classic::MXSTEP] > 0)
      settings.max_steps = options.iopt[cvode_classic::MXSTEP];
    const long max_order = settings.lmm == cvode_classic::ADAMS ? 12 : 5;
    if (options.iopt[cvode_classic::MAXORD] >= 1 &&
        options.iopt[cvode_classic::MAXORD] <= max_order)
      settings.max_order = static_cast<int>(options.iopt[cvode_classic::MAXORD]);
  }
  if (dense && kernels == cvode_classic::LAPACK_KERNELS) {
    if (!cvode_classic::detail::lapack_available())
      return refuse(m::kBatchLapack, cvode_classic::detail::lapack_library_name());
    settings.solver = CellSolver::dense_lapack;
  }

  if (!batch.port.acquire(services, m::kBatchProblemMissing)) return -1;
  BatchProblemPort& problem = *batch.port.held();
  std::vector<long> row_starts, columns;
  if (klu) {
    settings.solver = CellSolver::klu;
    const long nnz = problem.sparse_nnz(N);
    if (nnz < 1 || nnz > static_cast<long>(N) * N) {
      batch.port.release(services);
      return refuse(m::kBatchNoSparse, nnz, N);
    }
    row_starts.assign(N + 1, 0);
    columns.assign(nnz, 0);
    problem.sparse_pattern(N, nnz, row_starts.data(), columns.data());
    settings.nnz = nnz;
    settings.row_starts = row_starts.data();
    settings.columns = columns.data();
  }
  batch.f_data = f_user_data;
  batch.N = N;
  cvode_classic::CellFunctions functions;
  functions.context = &batch;
  functions.rhs = cell_rhs;
  if (dense && prop->getProp("UseDefaultJac") == 0) functions.dense_jac = cell_dense_jac;
  if (klu) functions.sparse_jac = cell_sparse_jac;
  int threads = threads_asked > 0 ? threads_asked : WorkPool::available_cores();
  if (problem.thread_safe() == 0) threads = 1;
  batch.engine.reset(new (std::nothrow) BatchEngine);
  if (!batch.engine || !batch.engine->make(cells, settings, functions, threads)) {
    batch_free();
    return refuse(m::kBatchNoMemory, cells, threads);
  }
  return 0;
}

int Halvane::advance(double t, double dt, double* y, BatchCellResult* results) {
  if (!batch.engine) return refuse(m::kBatchNotSetUp);
  if (y == nullptr) return refuse(m::kBatchNullState);
  if (!(std::isfinite(dt) && dt > 0.0) || !std::isfinite(t)) return refuse(m::kBatchBadStep, t, dt);
  return batch.engine->advance(t, dt, y, results);
}

void Halvane::failed_cells(const int*& cells, int& count) {
  if (!batch.engine) {
    cells = nullptr;
    count = 0;
    return;
  }
  cells = batch.engine->failed().data();
  count = static_cast<int>(batch.engine->failed().size());
}

int Halvane::batch_threads() { return batch.engine ? batch.engine->threads() : 0; }

void Halvane::batch_free() {
  batch.engine.reset();
  batch.port.release(services);
}

void Halvane::set_first_cell(int first) { batch.first_cell = first; }
