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

  // A run of cells: the k-th's state at y + k * N, its number to the
  // problem first + k (or numbers[k], when given), its warm start warm[k]
  // (0: cold) and its cost in the last advance cost[k], both updated, and
  // its result results[k].
  struct Span {
    long count = 0;
    int first = 0;
    const double* numbers = nullptr;
    double* y = nullptr;
    double* warm = nullptr;
    double* cost = nullptr;
    BatchCellResult* results = nullptr;
  };

  // False when an integrator or a thread cannot be had (nothing is kept).
  bool make(int cells, const cvode_classic::CellSettings& settings,
            const cvode_classic::CellFunctions& functions, int threads);
  int threads() const { return pool_.size(); }
  int cells() const { return cells_; }
  int N() const { return N_; }

  // The batch's own cells, numbered from `first`: y and results as the
  // caller's, their warm starts and costs the engine's own.
  Span own_cells(int first, double* y, BatchCellResult* results) {
    Span span;
    span.count = cells_;
    span.first = first;
    span.y = y;
    span.warm = next_step_.data();
    span.cost = cost_.data();
    span.results = results != nullptr ? results : own_results_.data();
    return span;
  }
  // Advances the cells of a span from t to t + dt on the pool's threads.
  void advance(const Span& span, double t, double dt);

 private:
  static void job(void* self, int thread, long first, long end);
  void advance_cell(int thread, long k);

  WorkPool pool_;
  std::vector<std::unique_ptr<cvode_classic::CellIntegrator>> integrators_;
  std::vector<double> scratch_;  // N values per thread: the state reached
  std::vector<double> next_step_;
  std::vector<double> cost_;
  std::vector<BatchCellResult> own_results_;
  int cells_ = 0;
  int N_ = 0;
  // The current advance.
  Span span_;
  double t_ = 0.0;
  double dt_ = 0.0;
};
