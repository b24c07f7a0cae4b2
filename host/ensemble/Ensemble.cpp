#include "host/ensemble/Ensemble.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "host/ensemble/BatchCells.h"
#include "host/ensemble/ensemble_messages.h"
#include "host/integration/ResultNames.h"
#include "host/integration/ThrownText.h"
#include "host/messages.h"
#include "host/outputs/Progress.h"
#include "host/setup/SetupReason.h"

namespace host {

namespace {

constexpr int kColumnWidth = 12;

// This rank's run of cells: the first ranks take one more when the cells do
// not divide evenly.
void share_of(long cells, int rank, int size, long& first, long& count) {
  const long base = cells / size, extra = cells % size;
  count = base + (rank < extra ? 1 : 0);
  first = rank * base + (rank < extra ? rank : extra);
}

// The final state of one cell, into `final_state`; false with a message.
// `reason` catches what the integrator writes while the cell is set up and
// solved (one catch per cell, not per solve: cells are many and short).
bool integrate_cell(const EnsembleRun& run, long cell, int n, bool& set_up, double* final_state,
                    SetupReason& reason, std::string& error) {
  const RunPlan& plan = run.plan;
  if (run.problem->configure("cell", static_cast<double>(cell)) != 0) {
    error = at(plan, plan.ensemble_line, "ensemble.cells",
               format(messages::kEnsembleCellRejected, cell));
    return false;
  }
  // Setup again without free: the same vectors, a new integrator.
  reason.begin(run.error_file);
  int result = 0;
  try {
    result = run.solver->setup(run.y0.data(), run.atol.data(), nullptr, nullptr);
  } catch (...) {
    reason.end(nullptr, false);
    set_up = true;
    error = format(messages::kEnsembleCell, cell,
                   format(messages::kSetupThrew, thrown_text().c_str()).c_str());
    return false;
  }
  set_up = true;
  if (result != 0) {
    const std::string why = reason.end();
    error = why.empty() ? format(messages::kEnsembleSetupFailed, cell, result)
                        : format(messages::kEnsembleSetupFailedWhy, cell, result, why.c_str());
    return false;
  }
  for (double tout : plan.times) {
    int solved = 0;
    try {
      solved =
          plan.has_window ? run.solver->solve(plan.window_start, tout) : run.solver->solve(tout);
    } catch (...) {
      reason.end(nullptr, false);
      error = format(messages::kEnsembleCell, cell,
                     solve_threw(plan.has_window, plan.window_start, tout).c_str());
      return false;
    }
    if (solved != 0) {
      const std::string why = reason.end(messages::kSolverErrorReport);
      const std::string named = failed_solve(solved, tout, why);
      error = plan.has_window ? format(messages::kEnsembleWindowSolveFailed, cell,
                                       plan.window_start, tout, named.c_str())
                              : format(messages::kEnsembleSolveFailed, cell, tout, named.c_str());
      return false;
    }
  }
  reason.end(nullptr, false);
  double* y = nullptr;
  int length = 0;
  run.solver->get_result(y, length);
  if (y == nullptr || length != n) {
    error = format(messages::kEnsembleResultLength, cell, y == nullptr ? 0 : length, n);
    return false;
  }
  std::copy(y, y + n, final_state);
  return true;
}

void print_summary(const RunPlan& plan, long cells, int n, const std::vector<double>& finals) {
  std::printf(messages::kEnsembleSummary, cells, plan.times.back());
  std::printf("\n%*s%*s%*s\n", kColumnWidth, "component", kColumnWidth, "minimum", kColumnWidth,
              "maximum");
  for (int i = 0; i < n; ++i) {
    double low = finals[i], high = finals[i];
    for (long c = 0; c < cells; ++c) {
      low = std::min(low, finals[c * n + i]);
      high = std::max(high, finals[c * n + i]);
    }
    const std::string name = "y" + std::to_string(i + 1);
    std::printf("%*s%*.4e%*.4e\n", kColumnWidth, name.c_str(), kColumnWidth, low, kColumnWidth,
                high);
  }
  std::fflush(stdout);
}

void write_csv(FILE* out, long cells, int n, const std::vector<double>& finals) {
  std::fputs("cell", out);
  for (int i = 0; i < n; ++i) std::fprintf(out, ",y%d", i + 1);
  std::fputc('\n', out);
  for (long c = 0; c < cells; ++c) {
    std::fprintf(out, "%ld", c);
    for (int i = 0; i < n; ++i) std::fprintf(out, ",%.17g", finals[c * n + i]);
    std::fputc('\n', out);
  }
}

}  // namespace

bool run_ensemble(const EnsembleRun& run, bool& set_up, std::string& error) {
  const RunPlan& plan = run.plan;
  Parallel* parallel = run.parallel;
  const int rank = parallel != nullptr ? parallel->rank() : 0;
  const int size = parallel != nullptr ? parallel->size() : 1;
  const long cells = plan.ensemble_cells;
  bool ok = true;
  if (run.problem == nullptr) {
    error = at(plan, plan.ensemble_line, "ensemble", messages::kEnsembleNeedsSetup);
    ok = false;
  }
  const int n = run.prop->getProp("N");
  long first = 0, count = 0;
  share_of(cells, rank, size, first, count);
  std::vector<double> finals(ok ? static_cast<size_t>(count) * n : 0);
  {
    // The writing rank's progress through its own share.
    std::unique_ptr<Progress> progress;
    if (rank == 0) {
      progress = std::make_unique<Progress>(Progress::for_cells(cells, count, size, run.progress));
    }
    SetupReason reason;
    if (ok && plan.ensemble_batch) {
      ok = integrate_batch(run, first, count, n, finals.data(), progress.get(), error);
    } else {
      for (long c = 0; ok && c < count; ++c) {
        ok = integrate_cell(run, first + c, n, set_up, &finals[c * n], reason, error);
        if (ok && progress) progress->update_cells(c + 1);
      }
    }
  }
  // The reports of one rank only.
  if (rank != 0) run.prop->setProp("PrintStats", 0);
  if (parallel != nullptr && !parallel->agree(ok, error)) return false;
  if (!ok) return false;

  std::vector<double> whole;
  if (parallel != nullptr) {
    std::vector<long> indices(finals.size());
    for (size_t k = 0; k < indices.size(); ++k) indices[k] = first * n + static_cast<long>(k);
    if (!parallel->set_shares(cells * n, indices, error)) return false;
    parallel->gather(finals.data(), whole);
  } else {
    whole.swap(finals);
  }
  if (rank != 0) return true;
  print_summary(plan, cells, n, whole);
  if (run.csv.is_open()) write_csv(run.csv.file(), cells, n, whole);
  if (run.finals != nullptr) run.finals->swap(whole);
  return true;
}

}  // namespace host
