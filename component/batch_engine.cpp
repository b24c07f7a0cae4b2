// One advance of the batch: the cells in chunks over the pool, each tried up
// to kAttempts times.
#include "component/batch_engine.h"

#include <cstring>
#include <new>

bool BatchEngine::make(int cells, const cvode_classic::CellSettings& settings,
                       const cvode_classic::CellFunctions& functions, int threads) {
  integrators_.clear();
  cells_ = cells;
  N_ = settings.N;
  // No more threads than cells: the rest would only wait.
  if (threads > cells) threads = cells;
  try {
    for (int i = 0; i < threads; ++i) {
      integrators_.emplace_back(new cvode_classic::CellIntegrator);
      if (!integrators_.back()->make(settings, functions)) {
        integrators_.clear();
        return false;
      }
    }
    scratch_.assign(static_cast<size_t>(threads) * N_, 0.0);
    next_step_.assign(cells, 0.0);
    cost_.assign(cells, 0.0);
    own_results_.assign(cells, BatchCellResult{});
    failed_.clear();
    failed_.reserve(cells);
  } catch (const std::bad_alloc&) {
    integrators_.clear();
    return false;
  }
  if (!pool_.start(threads)) {
    integrators_.clear();
    return false;
  }
  return true;
}

int BatchEngine::advance(double t, double dt, double* y, BatchCellResult* results) {
  return advance_range(0, cells_, t, dt, y, results);
}

int BatchEngine::advance_range(long first, long end, double t, double dt, double* y,
                               BatchCellResult* results) {
  t_ = t;
  dt_ = dt;
  y_ = y;
  first_ = first;
  results_ = results != nullptr ? results : own_results_.data();
  const long count = end - first;
  // Small chunks, so that costly cells side by side still spread over the
  // threads; large enough that taking one is rare.
  long chunk = count / (static_cast<long>(pool_.size()) * 16);
  if (chunk < 1) chunk = 1;
  if (chunk > 64) chunk = 64;
  pool_.run(count, chunk, job, this);
  failed_.clear();
  for (long i = 0; i < count; ++i)
    if (results_[i].result != 0) failed_.push_back(static_cast<int>(first + i));
  return static_cast<int>(failed_.size());
}

void BatchEngine::job(void* self, int thread, long first, long end) {
  auto* engine = static_cast<BatchEngine*>(self);
  for (long i = first; i < end; ++i) engine->advance_cell(thread, i);
}

void BatchEngine::advance_cell(int thread, long i) {
  const long cell = first_ + i;
  double* y = y_ + i * N_;
  double* reached = scratch_.data() + static_cast<size_t>(thread) * N_;
  cvode_classic::CellIntegrator& integrator = *integrators_[thread];
  BatchCellResult& result = results_[i];
  const cvode_classic::CellAttempt attempts[kAttempts] = {
      {next_step_[cell], 0.0},
      {kSmallFirstStep * dt_, 0.0},
      {kSmallFirstStep * dt_, kTightMaxStep * dt_},
  };
  cvode_classic::CellOutcome outcome;
  int attempt = 0;
  double cost = 0.0;
  while (attempt < kAttempts) {
    outcome = integrator.advance(static_cast<int>(cell), t_, dt_, y, reached, attempts[attempt]);
    ++attempt;
    cost += static_cast<double>(outcome.f_evaluations) +
            static_cast<double>(outcome.jacobian_evaluations) * N_;
    if (outcome.result == 0) break;
  }
  result.result = outcome.result;
  result.attempts = attempt;
  result.steps = outcome.steps;
  result.f_evaluations = outcome.f_evaluations;
  result.failures = outcome.failures;
  cost_[cell] = cost;
  if (outcome.result == 0) {
    std::memcpy(y, reached, sizeof(double) * N_);
    next_step_[cell] = kWarmStepShare * outcome.next_step;
  } else {
    // A failed cell keeps its state and starts cold next time.
    next_step_[cell] = 0.0;
  }
  result.next_step = next_step_[cell];
}
