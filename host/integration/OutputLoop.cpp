#include "host/integration/OutputLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/integration/EventActions.h"
#include "host/integration/ResultNames.h"
#include "host/integration/StopLines.h"
#include "host/integration/ThrownText.h"
#include "host/messages.h"
#include "host/outputs/Progress.h"
#include "host/outputs/Statistics.h"
#include "host/setup/SetupReason.h"
#include "ports/CvodeEventPort.h"
#include "ports/CvodeRootPort.h"
#include "ports/CvodeSensitivityPort.h"
#include "ports/ProblemGridAxes.h"
#include "ports/ProblemShape.h"

namespace host {

bool OutputLoop::run(std::string& error) {
  CvodePort* solver = assembly.solver();
  // No rank goes on to a collective call (a solve, a norm, a gathering)
  // while another has stopped: the ranks agree after every step that can
  // fail on one of them.
  const double* initial_y = setup.y0().data();
  if (assembly.distributed()) {
    parallel->gather(setup.y0().data(), whole_y0);
    initial_y = whole_y0.data();
  }
  if (!plan.events.actions.empty()) {
    int* found = nullptr;
    int functions = 0;
    if (auto* roots = dynamic_cast<CvodeRootPort*>(solver)) roots->get_root_info(found, functions);
    if (!agreed(check_actions(plan, functions, setup.whole_n(), error), error)) return false;
  }
  if (!agreed(!writes() || start_output(initial_y, error), error)) return false;
  std::unique_ptr<Progress> progress;
  if (writes()) {
    progress = std::make_unique<Progress>(static_cast<int>(plan.times.size()), options.progress);
  }
  auto clear_progress = [&] {
    if (progress) progress->clear();
  };

  double last_reached = 0.0;  // on the integrator's axis, of the last row
  const std::string error_file = setup.error_file();
  SetupReason reason;  // the integrator's own line, when a solve fails
  for (size_t k = 0; k < plan.times.size(); ++k) {
    const double tout = plan.times[k];
    reason.begin(error_file);
    int solved = 0;
    bool threw = false;
    try {
      solved = plan.has_window ? solver->solve(plan.window_start, tout) : solver->solve(tout);
    } catch (...) {
      error = solve_threw(plan.has_window, plan.window_start, tout);
      threw = true;
    }
    // 1: at the stop time, 2: at a root; both successes short of tout.
    const bool stopped = !threw && (solved == 1 || solved == 2);
    const std::string why = reason.end(messages::kSolverErrorReport, !threw && solved < 0);
    if (!threw && solved != 0 && !stopped) {
      const std::string named = failed_solve(solved, tout, why);
      error = plan.has_window
                  ? format(messages::kWindowSolveFailed, plan.window_start, tout, named.c_str())
                  : format(messages::kSolveFailed, tout, named.c_str());
    }
    if (!agreed(!threw && (solved == 0 || stopped), error)) {
      clear_progress();
      return false;
    }
    if (solved == 2 && !plan.events.actions.empty()) {
      if (writes()) progress->clear();
      bool stop = false;
      if (!agreed(event(stop, error), error)) {
        clear_progress();
        return false;
      }
      if (stop) break;
      --k;  // on to the same output time, from the new state
      continue;
    }
    if (solved == 2 && !plan.events.terminal) {
      if (writes()) {
        progress->clear();
        print_root(stdout, solver, solver->get_t() + offset);
      }
      --k;  // on to the same output time
      continue;
    }
    Output output;
    output.reached = solver->get_t();
    // An output time at the stop time was printed already: the next solve
    // only says that it stays there.
    if (solved == 1 && k > 0 && output.reached == last_reached) {
      if (writes()) {
        progress->clear();
        print_stop_time(stdout, output.reached + offset);
      }
      break;
    }
    last_reached = output.reached;
    if (!agreed(take_output(output, error), error)) {
      clear_progress();
      return false;
    }
    gather(output);
    bool written = true;
    if (writes()) {
      progress->clear();
      written = write_row(k + 1, output, error);
    }
    if (!agreed(written, error)) {
      clear_progress();
      return false;
    }
    // Neither goes past where it stopped: the run ends there.
    if (stopped) {
      if (writes()) {
        if (solved == 2) print_root(stdout, solver, output.reached + offset);
        if (solved == 1) print_stop_time(stdout, output.reached + offset);
      }
      break;
    }
    if (writes()) progress->update(static_cast<int>(k + 1), output.reached + offset);
  }
  bool described = true;
  if (writes() && h5.is_open()) {
    Statistics statistics = solver_statistics(*setup.prop());
    if (auto* sensitivities = dynamic_cast<CvodeSensitivityPort*>(assembly.solver())) {
      long* counters = nullptr;
      int count = 0;
      sensitivities->get_sensitivity_statistics(counters, count);
      add_sensitivity_statistics(counters, count, statistics);
    }
    described = h5.describe(plan.file, plan.text, statistics.counters, statistics.reals, error);
  }
  return agreed(described, error);
}

bool OutputLoop::start_output(const double* initial_y, std::string& error) {
  if (!find_grid(error)) return false;
  keep_rows = !options.plot_path.empty() && !grid;
  const int shown_n = setup.whole_n();
  rows_table = std::make_unique<Table>(shown_n, plan.derivative);
  keep_states = keep_rows && rows_table->summarised() &&
                static_cast<double>(shown_n) * static_cast<double>(plan.times.size() + 1) <=
                    kMostPlottedValues;
  rows_table->print_note(stdout);
  rows_table->print_header(stdout);
  if (!plan.events.actions.empty()) rows_table->add_event_column();
  rows_table->add_sensitivities(assembly.sensitivity_names());
  if (csv.is_open()) rows_table->write_csv_header(csv.file());
  if (h5.is_open() && !h5.create(shown_n, plan.times.size() + 1, plan.derivative, error)) {
    return false;
  }
  if (h5.is_open() && !plan.events.actions.empty() && !h5.create_events(error)) return false;
  if (h5.is_open() && !h5.add_sensitivities(assembly.sensitivity_names(), error)) return false;
  // The first row is the state the integration starts from; no derivative
  // is known there before the first step.
  Output initial;
  setup.prop()->getProp("t0", initial.reached);
  initial.y = initial_y;
  // The sensitivities start from zero.
  dydp.assign(assembly.sensitivity_names().size() * static_cast<size_t>(shown_n), 0.0);
  if (!dydp.empty()) initial.dydp = dydp.data();
  for (int i = 0; i < shown_n; ++i) {
    initial.max_norm = std::max(initial.max_norm, std::fabs(initial_y[i]));
  }
  return write_row(0, initial, error);
}

bool OutputLoop::take_output(Output& output, std::string& error) {
  CvodePort* solver = assembly.solver();
  const int n = setup.n();
  double* values = nullptr;
  int length = 0;
  solver->get_result(values, length);
  if (values == nullptr || length != n) {
    error = format(messages::kResultLength, values == nullptr ? 0 : length, n);
    return false;
  }
  output.y = values;
  output.max_norm = solver->get_max();  // over every rank's share
  if (plan.derivative > 0) {
    const int derived = solver->D_k(output.reached, plan.derivative);
    if (derived != 0) {
      error = format(messages::kDerivativeFailed, output.reached, plan.derivative,
                     derivative_result(derived, plan.derivative).c_str());
      return false;
    }
    double* derivative = nullptr;
    solver->get_dky(derivative, length);
    if (derivative == nullptr || length != n) {
      error = format(messages::kResultLength, derivative == nullptr ? 0 : length, n);
      return false;
    }
    output.dky = derivative;
  }
  return take_sensitivities(output, error);
}

bool OutputLoop::take_sensitivities(Output& output, std::string& error) {
  const size_t count = assembly.sensitivity_names().size();
  if (count == 0) return true;
  auto* sensitivities = dynamic_cast<CvodeSensitivityPort*>(assembly.solver());
  const int n = setup.n();
  for (size_t i = 0; i < count; ++i) {
    double* values = nullptr;
    int length = 0;
    sensitivities->get_sensitivity(static_cast<int>(i), values, length);
    if (values == nullptr || length != n) {
      error = format(messages::kResultLength, values == nullptr ? 0 : length, n);
      return false;
    }
    std::copy(values, values + n, dydp.begin() + static_cast<long>(i * n));
  }
  output.dydp = dydp.data();
  return true;
}

void OutputLoop::gather(Output& output) {
  if (!assembly.distributed()) return;
  parallel->gather(output.y, whole_y);
  output.y = whole_y.data();
  if (output.dky != nullptr) {
    parallel->gather(output.dky, whole_dky);
    output.dky = whole_dky.data();
  }
}

bool OutputLoop::write_row(size_t row, const Output& output, std::string& error) {
  const Table& t_table = *rows_table;
  const double t = output.reached + offset;
  const std::vector<double> shown = t_table.shown(t, output.y, output.max_norm, output.dky);
  t_table.print_row(stdout, shown);
  std::fflush(stdout);
  if (csv.is_open())
    t_table.write_csv_row(csv.file(), t, output.y, output.max_norm, output.dky, output.dydp);
  if (h5.is_open() &&
      !h5.write_row(row, t, output.y, output.max_norm, output.dky, error, output.dydp)) {
    return false;
  }
  if (keep_rows) rows.push_back(shown);
  if (keep_states) states.emplace_back(output.y, output.y + setup.whole_n());
  keep_field(row, t, output.y);
  return true;
}

bool OutputLoop::event(bool& stop, std::string& error) {
  CvodePort* solver = assembly.solver();
  int* found = nullptr;
  int functions = 0;
  if (auto* roots = dynamic_cast<CvodeRootPort*>(solver)) roots->get_root_info(found, functions);
  Output output;
  output.reached = solver->get_t();
  if (!take_output(output, error)) return false;
  event_y.assign(output.y, output.y + setup.n());
  const EventOutcome outcome = apply_actions(plan.events, found, functions, event_y);
  // The line names the functions before the restart forgets them.
  if (writes()) print_root(stdout, solver, output.reached + offset);
  stop = outcome.stop;
  if (!stop) {
    SetupReason reason;  // the integrator's own line, when the restart fails
    reason.begin(setup.error_file());
    int restarted = 0;
    bool threw = false;
    try {
      restarted = dynamic_cast<CvodeEventPort&>(*solver).restart(output.reached, event_y.data());
    } catch (...) {
      threw = true;
    }
    const std::string why = reason.end(messages::kSolverErrorReport, !threw && restarted != 0);
    if (threw) {
      error = format(messages::kRestartFailed, output.reached + offset, -1,
                     (": " + thrown_text()).c_str());
      return false;
    }
    if (restarted != 0) {
      error = format(messages::kRestartFailed, output.reached + offset, restarted, why.c_str());
      return false;
    }
  }
  // The row holds the state after the actions, where a stop ends the run too.
  output.y = event_y.data();
  output.max_norm = 0.0;
  if (!stop) {
    output.max_norm = solver->get_max();  // over every rank's share
  } else {
    for (double value : event_y) output.max_norm = std::max(output.max_norm, std::fabs(value));
  }
  output.dky = nullptr;  // no step has been taken from the new state
  gather(output);
  return !writes() || write_event_row(output, outcome.root, error);
}

bool OutputLoop::write_event_row(const Output& output, int root, std::string& error) {
  const Table& t_table = *rows_table;
  const double t = output.reached + offset;
  t_table.print_row(stdout, t_table.shown(t, output.y, output.max_norm, nullptr));
  std::fflush(stdout);
  if (csv.is_open()) {
    t_table.write_csv_row(csv.file(), t, output.y, output.max_norm, nullptr, nullptr, root);
  }
  // The plot shows the outputs alone.
  return !h5.is_open() || h5.write_event(t, output.y, output.max_norm, root, error);
}

bool OutputLoop::find_grid(std::string& error) {
  ProblemSetupPort* problem = assembly.problem();
  if (options.plot_path.empty() || problem == nullptr) return true;
  ProblemShape* shaped = dynamic_cast<ProblemShape*>(problem);
  if (shaped == nullptr || shaped->grid_shape(shape) != 0) return true;
  const int whole = setup.whole_n();
  if (!grid_fits(shape, whole)) {
    error = format(messages::kShapeDoesNotFit, shape.species, shape.nx, shape.ny, whole);
    return false;
  }
  auto* placed = dynamic_cast<ProblemGridAxes*>(problem);
  has_axes = placed != nullptr && placed->grid_axes(axes) == 0;
  if (has_axes && !axes_usable(axes)) {
    error = format(messages::kAxesUnusable, axes.x_origin, axes.x_spacing, axes.y_origin,
                   axes.y_spacing);
    return false;
  }
  grid = true;
  double t0 = 0.0;
  setup.prop()->getProp("t0", t0);
  std::vector<double> row_times = {t0 + offset};
  row_times.insert(row_times.end(), plan.times.begin(), plan.times.end());
  // A 1-D grid is drawn against time, from every output that fits.
  picked_rows = shape.ny == 1 ? space_time_rows(row_times.size(), whole)
                              : field_rows(row_times, plan.plot_times);
  return true;
}

void OutputLoop::keep_field(size_t row, double t, const double* y) {
  if (!grid || !std::binary_search(picked_rows.begin(), picked_rows.end(), row)) return;
  picked_times.push_back(t);
  picked_states.emplace_back(y, y + setup.whole_n());
}

}  // namespace host
