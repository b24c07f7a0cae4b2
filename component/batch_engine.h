// The engine behind CvodeBatchPort: one integrator per thread, made once;
// each advance hands the cells out in chunks as threads free up. Each cell
// keeps a share of the step size it ended its last advance with as its next
// first step (its warm start) and its cost (evaluations), and a failing cell
// is retried on its own before it is reported, so that one cell never stops
// the others.
#pragma once

#include <memory>
#include <vector>

#include "component/work_pool.h"
#include "integrator/cell_integrator.h"
#include "ports/CvodeBatchPort.h"

class BatchEngine {
 public:
  // The attempts of one cell: its warm start, then a small first step, then
  // a small first step with a ceiling on the step.
  static constexpr int kAttempts = 3;
  static constexpr double kSmallFirstStep = 1.0e-6;  // of dt
  static constexpr double kTightMaxStep = 1.0e-2;    // of dt
  // Each advance restarts at order 1, where the last step of order up to 5
  // is too long: whole, it failed the error test about twice per advance on
  // the kinetics and cost more than a cold start; a tenth saved about a
  // tenth of the evaluations against a cold start (bench/batch).
  static constexpr double kWarmStepShare = 0.1;

  // False when an integrator or a thread cannot be had (nothing is kept).
  bool make(int cells, const cvode_classic::CellSettings& settings,
            const cvode_classic::CellFunctions& functions, int threads);
  int threads() const { return pool_.size(); }
  int cells() const { return cells_; }
  int N() const { return N_; }

  // Advances every cell; results has one entry per cell. Returns the number
  // of cells that failed.
  int advance(double t, double dt, double* y, BatchCellResult* results);
  // Advances the cells first..end-1 only, the state of cell c at
  // y[(c - first) * N]; the warm starts and costs are those of the cells.
  int advance_range(long first, long end, double t, double dt, double* y, BatchCellResult* results);
  const std::vector<int>& failed() const { return failed_; }

  // Each cell's warm start (0: cold) and cost in its last advance, for
  // moving cells between ranks.
  double* warm_steps() { return next_step_.data(); }
  const double* costs() const { return cost_.data(); }
  double* costs() { return cost_.data(); }

 private:
  static void job(void* self, int thread, long first, long end);
  void advance_cell(int thread, long cell);

  WorkPool pool_;
  std::vector<std::unique_ptr<cvode_classic::CellIntegrator>> integrators_;
  std::vector<double> scratch_;  // N values per thread: the state reached
  std::vector<double> next_step_;
  std::vector<double> cost_;
  std::vector<BatchCellResult> own_results_;
  std::vector<int> failed_;
  int cells_ = 0;
  int N_ = 0;
  // The current advance.
  double t_ = 0.0;
  double dt_ = 0.0;
  double* y_ = nullptr;
  long first_ = 0;
  BatchCellResult* results_ = nullptr;
};
