#include "host/ensemble/BatchCells.h"

#include <algorithm>
#include <vector>

#include "host/ensemble/ensemble_messages.h"
#include "host/integration/ResultNames.h"
#include "host/messages.h"
#include "ports/CvodeBatchPort.h"

namespace host {

bool integrate_batch(const EnsembleRun& run, long first, long count, int n, double* finals,
                     Progress* progress, std::string& error) {
  const RunPlan& plan = run.plan;
  auto* batch = dynamic_cast<CvodeBatchPort*>(run.solver);
  if (batch == nullptr) {
    error = at(plan, plan.ensemble_line, "ensemble", messages::kEnsembleNoBatch);
    return false;
  }
  run.prop->setProp("BatchThreads", plan.ensemble_threads);
  run.prop->setProp("BatchBalance", plan.ensemble_balance ? 1 : 0);
  batch->set_first_cell(static_cast<int>(first));
  if (batch->batch_setup(static_cast<int>(count), n, run.atol.data(), nullptr) != 0) {
    error = format(messages::kEnsembleBatchRefused, count);
    return false;
  }
  std::vector<double> y(static_cast<size_t>(count) * n);
  for (long c = 0; c < count; ++c) std::copy(run.y0.begin(), run.y0.begin() + n, &y[c * n]);
  std::vector<BatchCellResult> results(count);
  double t = 0.0;
  if (plan.has_window) {
    t = plan.window_start;
  } else {
    run.prop->getProp("t0", t);
  }
  bool ok = true;
  for (size_t k = 0; ok && k < plan.times.size(); ++k) {
    const double tout = plan.times[k];
    const int failed = batch->advance(t, tout - t, y.data(), results.data());
    if (failed != 0) {
      const int* cells = nullptr;
      int failed_count = 0;
      batch->failed_cells(cells, failed_count);
      if (failed < 0 || failed_count == 0) {
        error = format(messages::kEnsembleAdvanceRefused, t, tout);
      } else {
        const std::string named = solve_result(results[cells[0]].result, tout);
        error = failed_count == 1 ? format(messages::kEnsembleAdvanceFailed, first + cells[0], t,
                                           tout, named.c_str())
                                  : format(messages::kEnsembleAdvancesFailed, first + cells[0],
                                           failed_count, t, tout, named.c_str());
      }
      ok = false;
    }
    t = tout;
    if (ok && progress != nullptr)
      progress->update_cells(count * static_cast<long>(k + 1) /
                             static_cast<long>(plan.times.size()));
  }
  batch->batch_free();
  if (ok) std::copy(y.begin(), y.end(), finals);
  return ok;
}

}  // namespace host
