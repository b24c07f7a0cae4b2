// The component reached through its "ODESolver" port: configured once through
// its property store, then per integration setup, one solve per output time,
// and free, as a driver component does it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "component/ComponentHost.h"
#include "component/ProblemComponents.h"
#include "harness/AllocationCounter.h"
#include "harness/Integration.h"
#include "models/SolverOptions.h"
#include "ports/CvodePort.h"
#include "ports/PropObj.h"

namespace bench {

// Positions of the statistics in the store's "iopt" array.
enum IoptPosition { kNst = 3, kNfe = 4, kNni = 6, kNetf = 8, kLinear13 = 13, kLinear14 = 14 };

// Configures the store for `opts`; false when the store rejects a word.
bool configure_component(PropObj* store, const SolverOptions& opts, std::string& error);

template <class Model>
class ComponentSide : public Side {
 public:
  explicit ComponentSide(Model& model)
      : model(model),
        opts(model.options()),
        host(make_problem_component<Model>(model), Model::kLinearSolver),
        y0(opts.N) {
    model.initial(y0.data());
    if (!host.ok()) {
      failure = host.error();
      return;
    }
    solver = host.solver();
    store = solver->get_PropObj();
    if (!configure_component(store, opts, failure)) solver = nullptr;
  }
  const char* name() const override { return "component"; }
  bool ok() const { return solver != nullptr; }
  const std::string& error() const { return failure; }

  size_t outputs() const override { return opts.output_times.size(); }

  void begin(bool observe_this) override {
    observe = observe_this;
    solve_allocations = {};
    if (observe) start_counting();
    at_begin = current_count();
    nfe_at_setup = 0;
    run_error.clear();
    if (!solver) {
      flag = -1;
      run_error = failure;
      return;
    }
    double* abstol = opts.vector_atol ? const_cast<double*>(opts.atol_vector.data())
                                      : const_cast<double*>(&opts.atol);
    flag = solver->setup(y0.data(), abstol, &model, &model);
    if (flag != 0) {
      run_error = "setup returned " + std::to_string(flag);
      flag = -1;
    } else if (observe) {
      nfe_at_setup = iopt()[kNfe];
    }
  }

  void advance(size_t output) override {
    if (flag < 0) return;
    const AllocationCount before = current_count();
    flag = solver->solve(opts.output_times[output]);
    solve_allocations += current_count() - before;
    if (flag < 0) run_error = "solve returned " + std::to_string(flag);
  }

  Integration finish() override {
    Integration out;
    out.ok = flag >= 0;
    out.error = run_error;
    if (!solver) return out;
    if (observe && out.ok) {
      const long* s = iopt();
      out.counters.nst = s[kNst];
      out.counters.nfe = s[kNfe];
      out.counters.nni = s[kNni];
      out.counters.netf = s[kNetf];
      out.counters.nje = s[kLinear13];
      if constexpr (Model::kLinearSolver == LinearSolver::Spgmr) out.counters.nli = s[kLinear14];
      if constexpr (Model::kLinearSolver == LinearSolver::Diag) out.counters.nje = 0;
      out.rhs_in_solve = out.counters.nfe - nfe_at_setup;
      double* values = nullptr;
      int length = 0;
      solver->get_result(values, length);
      double sum = 0.0;
      for (int i = 0; i < length; ++i) sum += values[i];
      out.checksum = sum;
      if (length <= kFinalStateSize) out.final_state.assign(values, values + length);
    }
    solver->free();
    if (observe) {
      out.allocations_in_solve = solve_allocations.allocations;
      out.allocations_per_cycle = (current_count() - at_begin).allocations;
      stop_counting();
    }
    return out;
  }

 private:
  const long* iopt() {
    long* array = nullptr;
    int length = 0;
    store->getProp("iopt", array, &length);
    return array;
  }

  Model& model;
  const SolverOptions& opts;
  ComponentHost host;
  std::vector<double> y0;
  CvodePort* solver = nullptr;
  PropObj* store = nullptr;
  std::string failure;
  // The integration under way.
  bool observe = false;
  int flag = 0;
  long nfe_at_setup = 0;
  std::string run_error;
  AllocationCount at_begin, solve_allocations;
};

}  // namespace bench
