#include "host/Run.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "framework/Framework.h"
#include "framework/InstanceServices.h"
#include "host/assembly/HostDriver.h"
#include "host/assembly/OptionalPorts.h"
#include "host/ensemble/Ensemble.h"
#include "host/ensemble/ensemble_messages.h"
#include "host/integration/ResultNames.h"
#include "host/integration/StopLines.h"
#include "host/messages.h"
#include "host/outputs/Hdf5File.h"
#include "host/outputs/OutputFile.h"
#include "host/outputs/OutputTargets.h"
#include "host/outputs/Plot.h"
#include "host/outputs/Progress.h"
#include "host/outputs/Statistics.h"
#include "host/outputs/Table.h"
#include "host/parallel/Parallel.h"
#include "host/parallel/SpreadState.h"
#include "host/parallel/parallel_messages.h"
#include "host/runfile/OutputTimesCheck.h"
#include "host/runfile/RunPlan.h"
#include "host/runfile/SolverKeys.h"
#include "host/setup/SetupReason.h"
#include "neo/BadCastMessage.h"
#include "neo/Services.h"
#include "ports/CvodePort.h"
#include "ports/ProblemSetupPort.h"
#include "ports/ProblemShape.h"
#include "ports/PropObj.h"

namespace host {

namespace {

std::string executable_directory() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const ConnectionEntry* connection_of(const RunPlan& plan, const char* instance, const char* port) {
  for (const ConnectionEntry& c : plan.connections) {
    if (c.uses.instance == instance && c.uses.port == port) return &c;
  }
  return nullptr;
}

// The code of itol = "SS".
constexpr int kScalarTolerance = 0;

const SolverSetting* setting_of(const RunPlan& plan, const char* key) {
  const SolverSetting* last = nullptr;
  for (const SolverSetting& s : plan.solver) {
    if (s.key == key && s.index.empty()) last = &s;
  }
  return last;
}

// The framework, the host's instance and the ports it holds, with an orderly
// teardown: the solver freed, the host's ports released, then the instances.
class Session {
 public:
  Session(const RunPlan& plan, const RunOptions& options)
      : plan(plan), options(options), parallel(options.parallel) {}
  ~Session() { teardown(); }

  bool assemble(std::string& error);
  // The problem's entries, the solver's settings, the initial state, and a
  // check of the problem port the chosen linear solver needs, in that order.
  bool configure(std::string& error);
  // setup, with the reason the solver wrote when it refuses.
  bool set_up_solver(std::string& error);
  bool integrate(std::string& error);
  void teardown();

  const Table& table() const { return *rows_table; }
  const std::vector<std::vector<double>>& shown_rows() const { return rows; }
  // For a problem on a grid with a plot asked for: its shape, and the whole
  // state at the outputs the plot shows.
  bool on_grid() const { return grid; }
  const GridShape& grid_shape() const { return shape; }
  const std::vector<double>& field_times() const { return picked_times; }
  const std::vector<std::vector<double>>& fields() const { return picked_states; }
  OutputFile csv;
  Hdf5File h5;

 private:
  bool configure_problem(int& problem_n, std::string& error);
  bool apply_settings(int problem_n, std::string& error);
  bool take_initial_state(std::string& error);
  bool check_problem_port(std::string& error);

  // Under mpirun (ensembles aside): every rank solves, rank 0 writes.
  bool integrate_on_ranks(std::string& error);
  // Rank 0's table header, files and first row, from the whole initial state.
  bool start_output(const double* initial_y, std::string& error);
  // One output: solve, then the solution and its derivative; local checks only.
  bool solve_output(size_t k, double& reached, double*& y, double& max_norm, double*& dky,
                    std::string& error);
  // Whether this rank writes the table, the reports and the files.
  bool writes() const { return parallel == nullptr || parallel->rank() == 0; }
  // The length of the whole state: over every rank's share when distributed.
  int whole_n() const { return distributed ? static_cast<int>(global_n) : n; }

  const RunPlan& plan;
  const RunOptions& options;
  Parallel* parallel;
  bool distributed = false;  // the state spread over the ranks
  long global_n = 0;         // the whole state's length, when distributed
  std::vector<double> whole_y0, whole_y, whole_dky;
  framework::Framework framework;
  HostDriver* driver = nullptr;  // owned by the framework
  std::string solver_instance;
  CvodePort* solver = nullptr;
  ProblemSetupPort* problem = nullptr;
  PropObj* prop = nullptr;
  bool set_up = false;
  int n = 0;
  std::vector<double> y0, atol;
  std::unique_ptr<Table> rows_table;
  std::vector<std::vector<double>> rows;
  bool grid = false;
  GridShape shape;
  std::vector<size_t> picked_rows;
  std::vector<double> picked_times;
  std::vector<std::vector<double>> picked_states;

  bool find_grid(std::string& error);
  void keep_field(size_t row, double t, const double* y);
  // The HDF5 file keeps its planned rows: those from `row` on, which a run
  // that ended at a root or a stop time never reached, hold NaN.
  bool mark_unreached(size_t row, std::string& error);
};

bool Session::assemble(std::string& error) {
  driver = new HostDriver();
  if (!framework.addInstance(HostDriver::kInstance, driver, error)) {
    driver = nullptr;
    return false;
  }
  const std::vector<std::string> directories = library_directories(options.lib_dirs);
  for (const LibraryEntry& library : plan.libraries) {
    std::string reason;
    const std::string path = resolve_library(library.name, plan.directory, directories);
    if (!framework.loader().load(path, reason)) {
      error = at(plan, library.line, "libraries", reason);
      return false;
    }
  }
  for (const InstanceEntry& instance : plan.instances) {
    std::string reason;
    if (!framework.createInstance(instance.name, instance.class_name, reason)) {
      error = at(plan, instance.line, "instances." + instance.name, reason);
      return false;
    }
  }
  declare_optional_ports(framework, plan);
  for (const ConnectionEntry& c : plan.connections) {
    std::string reason;
    if (!framework.connect(c.uses.instance, c.uses.port, c.provides.instance, c.provides.port,
                           reason)) {
      error = at(plan, c.line, c.key, reason);
      return false;
    }
  }

  const ConnectionEntry* to_solver =
      connection_of(plan, HostDriver::kInstance, HostDriver::kSolverPort);
  if (to_solver == nullptr) {
    error =
        at(plan, plan.connections_line, "connections.\"host.ODESolver\"", messages::kMissingValue);
    return false;
  }
  solver_instance = to_solver->provides.instance;
  const bool has_setup =
      connection_of(plan, HostDriver::kInstance, HostDriver::kSetupPort) != nullptr;
  if (!plan.problem.empty() && !has_setup) {
    error = at(plan, plan.problem_line, "problem", messages::kNoProblemSetup);
    return false;
  }

  // The framework checked the port types by name; the casts check the objects.
  neo::cca::Services* services = driver->services();
  solver = dynamic_cast<CvodePort*>(services->getPort(HostDriver::kSolverPort));
  jcpp::BadCastMessage::checkDynamicCast(solver, __FILE__, __LINE__);
  if (has_setup) {
    problem = dynamic_cast<ProblemSetupPort*>(services->getPort(HostDriver::kSetupPort));
    jcpp::BadCastMessage::checkDynamicCast(problem, __FILE__, __LINE__);
  }
  // The cells of an ensemble are each integrated whole, on one rank.
  if (parallel != nullptr && plan.ensemble_cells == 0 &&
      !join_ranks(*parallel, framework, solver_instance, solver, problem, distributed, error)) {
    return false;
  }
  return connect_root_functions(framework, plan, solver_instance, solver, error);
}

bool Session::configure(std::string& error) {
  prop = solver->get_PropObj();
  if (prop == nullptr) {
    error = messages::kNoPropertyStore;
    return false;
  }
  int problem_n = 0;
  return configure_problem(problem_n, error) && apply_settings(problem_n, error) &&
         take_initial_state(error) && check_problem_port(error);
}

bool Session::configure_problem(int& problem_n, std::string& error) {
  if (problem == nullptr) return true;
  for (const ProblemEntry& entry : plan.problem) {
    const int result = problem->configure(entry.key, entry.value);
    if (result != 0) {
      error = at(plan, entry.line, "problem." + entry.key,
                 result == -1 ? messages::kProblemUnknownKey : messages::kProblemRejected);
      return false;
    }
  }
  if (distributed && !spread_problem(*parallel, problem, error)) return false;
  // The problem's sizes first, so that the run file can still override the bandwidths.
  problem_n = problem->N();
  prop->setProp("N", problem_n);
  int mupper = 0, mlower = 0;
  if (problem->half_bandwidths(mupper, mlower) == 0) {
    prop->setProp("mupper", mupper);
    prop->setProp("mlower", mlower);
  }
  return true;
}

bool Session::apply_settings(int problem_n, std::string& error) {
  for (const SolverSetting& s : plan.solver) {
    int result = 0;
    switch (s.kind) {
      case SettingKind::Word:
        result = prop->setProp(s.key, s.word);
        if (result == -1 && s.key != "errfp") {
          error = at(plan, s.line, s.path,
                     format(messages::kWordRejected, s.word.c_str(), option_words(s.key).c_str()));
          return false;
        }
        continue;
      case SettingKind::Integer:
        if (s.key == "N") {
          if (s.integer < 1) {
            error = at(plan, s.line, s.path, messages::kNotPositive);
            return false;
          }
          if (problem != nullptr && s.integer != problem_n) {
            error = at(plan, s.line, s.path,
                       format(messages::kNDisagrees, static_cast<int>(s.integer), problem_n));
            return false;
          }
        }
        prop->setProp(s.key, static_cast<int>(s.integer));
        continue;
      case SettingKind::Real:
        prop->setProp(s.key, s.real);
        continue;
      case SettingKind::IndexedInteger:
        result = prop->setProp(s.key, s.index, s.integer);
        break;
      case SettingKind::IndexedReal:
        result = prop->setProp(s.key, s.index, s.real);
        break;
    }
    if (result != 0) {
      error = at(plan, s.line, s.path, messages::kStoreRefused);
      return false;
    }
  }
  return true;
}

bool Session::take_initial_state(std::string& error) {
  if (problem == nullptr && setting_of(plan, "N") == nullptr) {
    error = at(plan, plan.solver_line, "solver.N", messages::kNeedN);
    return false;
  }
  n = prop->getProp("N");
  // Each rank's values are its share, which only the problem knows.
  if (distributed && (plan.y0.given || plan.atol.given)) {
    error = at(plan, plan.y0.given ? plan.y0.line : plan.atol.line,
               plan.y0.given ? "initial.y" : "initial.atol",
               format(messages::kInitialOnRanks, parallel->size()));
    return false;
  }
  // The run file's lists are checked against N before N values are allocated,
  // so that a mistyped N is reported instead of exhausting memory first.
  if (plan.y0.given) {
    if (static_cast<int>(plan.y0.values.size()) != n) {
      error = at(plan, plan.y0.line, "initial.y",
                 format(messages::kWrongLength, n, static_cast<int>(plan.y0.values.size())));
      return false;
    }
  } else if (problem == nullptr) {
    error = at(plan, plan.initial_line, "initial.y", messages::kMissingValue);
    return false;
  }
  if (plan.atol.given) {
    if (!plan.atol.scalar && static_cast<int>(plan.atol.values.size()) != n) {
      error = at(plan, plan.atol.line, "initial.atol",
                 format(messages::kWrongLength, n, static_cast<int>(plan.atol.values.size())));
      return false;
    }
  } else if (problem == nullptr) {
    error = at(plan, plan.initial_line, "initial.atol", messages::kMissingValue);
    return false;
  }
  double t0 = 0.0;
  prop->getProp("t0", t0);
  if (!check_output_times(plan, t0 + (plan.has_window ? plan.window_start : 0.0), error)) {
    return false;
  }

  // A size the solver refuses (below 1) is its own to report, at setup.
  const size_t length = n > 0 ? static_cast<size_t>(n) : 0;
  y0.assign(length, 0.0);
  atol.assign(length, 0.0);
  if (problem != nullptr) problem->initial_values(y0.data(), atol.data());
  if (plan.y0.given) y0 = plan.y0.values;
  if (plan.atol.given) {
    if (plan.atol.scalar) {
      atol.assign(length, plan.atol.values[0]);
    } else {
      atol = plan.atol.values;
    }
  }
  // One scalar tolerance: the solver takes the first entry, so an abstol the
  // run file gives must stand there, not the problem's.
  const SolverSetting* abstol = setting_of(plan, "abstol");
  if (abstol != nullptr && prop->getProp("itol") == kScalarTolerance) {
    atol.assign(length, abstol->real);
  }
  return true;
}

bool Session::check_problem_port(std::string& error) {
  // A missing problem port would end the process inside setup: say which one now.
  const int code = prop->getProp("LinearSolver");
  const char* port = linear_solver_port(code);
  framework::InstanceServices* services = framework.services(solver_instance);
  if (port != nullptr && services != nullptr && services->hasUsesPort(port) &&
      !services->isConnected(port)) {
    const SolverSetting* chosen = setting_of(plan, "LinearSolver");
    error = at(plan, chosen ? chosen->line : plan.solver_line, "solver.LinearSolver",
               format(messages::kSolverPortNotConnected, linear_solver_word(code),
                      solver_instance.c_str(), port));
    return false;
  }
  return true;
}

bool Session::set_up_solver(std::string& error) {
  const SolverSetting* error_file = setting_of(plan, "errfp");
  SetupReason reason;
  reason.begin(error_file != nullptr ? error_file->word : std::string());
  const int result = solver->setup(y0.data(), atol.data(), nullptr, nullptr);
  const std::string why = reason.end();
  if (result != 0) {
    // No free: releaseServices at teardown releases the port that setup took,
    // and the statistics of an integrator that never existed say nothing.
    error = why.empty() ? format(messages::kSetupFailedSilently, result)
                        : format(messages::kSetupFailed, result, why.c_str());
    return false;
  }
  set_up = true;
  return true;
}

bool Session::integrate(std::string& error) {
  if (plan.ensemble_cells > 0) {
    return run_ensemble({plan, solver, problem, prop, parallel, csv, y0, atol}, set_up, error);
  }
  if (parallel != nullptr) return integrate_on_ranks(error);
  if (!set_up_solver(error)) return false;

  if (!find_grid(error)) return false;
  rows_table = std::make_unique<Table>(n, plan.derivative);
  const Table& t_table = *rows_table;
  t_table.print_note(stdout);
  t_table.print_header(stdout);
  if (csv.is_open()) t_table.write_csv_header(csv.file());
  if (h5.is_open() && !h5.create(n, plan.times.size() + 1, plan.derivative, error)) return false;
  const bool keep_rows = !options.plot_path.empty() && !grid;
  const double offset = plan.has_window ? plan.window_start : 0.0;

  // The first row is the state the integration starts from; no derivative
  // is known there before the first step.
  double t0 = 0.0;
  prop->getProp("t0", t0);
  double initial_max = 0.0;
  for (double value : y0) initial_max = std::max(initial_max, std::fabs(value));
  const std::vector<double> initial = t_table.shown(t0 + offset, y0.data(), initial_max, nullptr);
  t_table.print_row(stdout, initial);
  if (csv.is_open())
    t_table.write_csv_row(csv.file(), t0 + offset, y0.data(), initial_max, nullptr);
  if (h5.is_open() && !h5.write_row(0, t0 + offset, y0.data(), initial_max, nullptr, error)) {
    return false;
  }
  if (keep_rows) rows.push_back(initial);
  keep_field(0, t0 + offset, y0.data());
  std::fflush(stdout);

  Progress progress(static_cast<int>(plan.times.size()), options.progress);

  double last_reached = 0.0;  // on the integrator's axis, of the last row
  for (size_t k = 0; k < plan.times.size(); ++k) {
    const double tout = plan.times[k];
    const int solved =
        plan.has_window ? solver->solve(plan.window_start, tout) : solver->solve(tout);
    // 1: at the stop time, 2: at a root; both successes short of tout.
    if (solved == 2 && !plan.events.terminal) {
      progress.clear();
      print_root(stdout, solver, solver->get_t() + offset);
      --k;  // on to the same output time
      continue;
    }
    if (solved != 0 && solved != 1 && solved != 2) {
      progress.clear();
      const std::string named = solve_result(solved, tout);
      error = plan.has_window
                  ? format(messages::kWindowSolveFailed, plan.window_start, tout, named.c_str())
                  : format(messages::kSolveFailed, tout, named.c_str());
      return false;
    }
    const double reached = solver->get_t();  // on the integrator's axis
    // An output time at the stop time was printed already: the next solve
    // only says that it stays there.
    if (solved == 1 && k > 0 && reached == last_reached) {
      progress.clear();
      print_stop_time(stdout, reached + offset);
      if (!mark_unreached(k + 1, error)) return false;
      break;
    }
    last_reached = reached;
    double* y = nullptr;
    int length = 0;
    solver->get_result(y, length);
    if (y == nullptr || length != n) {
      progress.clear();
      error = format(messages::kResultLength, y == nullptr ? 0 : length, n);
      return false;
    }
    const double max_norm = solver->get_max();
    double* dky = nullptr;
    if (plan.derivative > 0) {
      const int derived = solver->D_k(reached, plan.derivative);
      if (derived != 0) {
        progress.clear();
        error = format(messages::kDerivativeFailed, reached, plan.derivative,
                       derivative_result(derived, plan.derivative).c_str());
        return false;
      }
      solver->get_dky(dky, length);
      if (dky == nullptr || length != n) {
        progress.clear();
        error = format(messages::kResultLength, dky == nullptr ? 0 : length, n);
        return false;
      }
    }
    const std::vector<double> shown = t_table.shown(reached + offset, y, max_norm, dky);
    progress.clear();
    t_table.print_row(stdout, shown);
    std::fflush(stdout);
    if (csv.is_open()) t_table.write_csv_row(csv.file(), reached + offset, y, max_norm, dky);
    if (h5.is_open() && !h5.write_row(k + 1, reached + offset, y, max_norm, dky, error)) {
      progress.clear();
      return false;
    }
    if (keep_rows) rows.push_back(shown);
    keep_field(k + 1, reached + offset, y);
    // Neither goes past where it stopped: the run ends there.
    if (solved == 1 || solved == 2) {
      if (solved == 2) print_root(stdout, solver, reached + offset);
      if (solved == 1) print_stop_time(stdout, reached + offset);
      if (!mark_unreached(k + 2, error)) return false;
      break;
    }
    progress.update(static_cast<int>(k + 1), reached + offset);
  }
  if (h5.is_open()) {
    const Statistics statistics = solver_statistics(*prop);
    if (!h5.describe(plan.file, plan.text, statistics.counters, statistics.reals, error)) {
      return false;
    }
  }
  return true;
}

bool Session::integrate_on_ranks(std::string& error) {
  // Root functions and stop times are not offered over ranks: each solve
  // goes to its output time (results 1 and 2 do not arise).
  // The shares are checked once every rank has configured its problem.
  if (distributed && !check_shares(*parallel, problem, n, global_n, error)) return false;
  if (!set_up_solver(error)) return false;

  // Rank 0 writes from the whole state, gathered in the whole problem's order;
  // the others take part in each solve and gathering, and write nothing. No
  // rank goes on to a collective call while another has stopped: the ranks
  // agree after every step that can fail on one of them.
  auto agreed = [&](bool ok) { return parallel != nullptr ? parallel->agree(ok, error) : ok; };
  const double* initial_y = y0.data();
  if (distributed) {
    parallel->gather(y0.data(), whole_y0);
    initial_y = whole_y0.data();
  }
  std::unique_ptr<Progress> progress;
  if (!agreed(!writes() || start_output(initial_y, error))) return false;
  const bool keep_rows = !options.plot_path.empty() && !grid;
  const double offset = plan.has_window ? plan.window_start : 0.0;
  if (writes()) {
    progress = std::make_unique<Progress>(static_cast<int>(plan.times.size()), options.progress);
  }

  for (size_t k = 0; k < plan.times.size(); ++k) {
    double reached = 0.0, max_norm = 0.0;
    double* y = nullptr;
    double* dky = nullptr;
    if (!agreed(solve_output(k, reached, y, max_norm, dky, error))) {
      if (progress) progress->clear();
      return false;
    }
    if (distributed) {
      parallel->gather(y, whole_y);
      y = whole_y.data();
      if (dky != nullptr) {
        parallel->gather(dky, whole_dky);
        dky = whole_dky.data();
      }
    }
    bool written = true;
    if (writes()) {
      const Table& t_table = *rows_table;
      const std::vector<double> shown = t_table.shown(reached + offset, y, max_norm, dky);
      progress->clear();
      t_table.print_row(stdout, shown);
      std::fflush(stdout);
      if (csv.is_open()) t_table.write_csv_row(csv.file(), reached + offset, y, max_norm, dky);
      if (h5.is_open()) written = h5.write_row(k + 1, reached + offset, y, max_norm, dky, error);
      if (keep_rows) rows.push_back(shown);
      keep_field(k + 1, reached + offset, y);
      if (written) progress->update(static_cast<int>(k + 1), reached + offset);
    }
    if (!agreed(written)) return false;
  }
  bool described = true;
  if (writes() && h5.is_open()) {
    const Statistics statistics = solver_statistics(*prop);
    described = h5.describe(plan.file, plan.text, statistics.counters, statistics.reals, error);
  }
  return agreed(described);
}

bool Session::start_output(const double* initial_y, std::string& error) {
  if (!find_grid(error)) return false;
  const int shown_n = whole_n();
  rows_table = std::make_unique<Table>(shown_n, plan.derivative);
  const Table& t_table = *rows_table;
  t_table.print_note(stdout);
  t_table.print_header(stdout);
  if (csv.is_open()) t_table.write_csv_header(csv.file());
  if (h5.is_open() && !h5.create(shown_n, plan.times.size() + 1, plan.derivative, error))
    return false;
  const bool keep_rows = !options.plot_path.empty() && !grid;
  const double offset = plan.has_window ? plan.window_start : 0.0;

  // The first row is the state the integration starts from; no derivative
  // is known there before the first step.
  double t0 = 0.0;
  prop->getProp("t0", t0);
  double initial_max = 0.0;
  for (int i = 0; i < shown_n; ++i) initial_max = std::max(initial_max, std::fabs(initial_y[i]));
  const std::vector<double> initial = t_table.shown(t0 + offset, initial_y, initial_max, nullptr);
  t_table.print_row(stdout, initial);
  if (csv.is_open())
    t_table.write_csv_row(csv.file(), t0 + offset, initial_y, initial_max, nullptr);
  if (h5.is_open() && !h5.write_row(0, t0 + offset, initial_y, initial_max, nullptr, error)) {
    return false;
  }
  if (keep_rows) rows.push_back(initial);
  keep_field(0, t0 + offset, initial_y);
  std::fflush(stdout);
  return true;
}

bool Session::solve_output(size_t k, double& reached, double*& y, double& max_norm, double*& dky,
                           std::string& error) {
  const double tout = plan.times[k];
  const int solved = plan.has_window ? solver->solve(plan.window_start, tout) : solver->solve(tout);
  if (solved != 0) {
    const std::string named = solve_result(solved, tout);
    error = plan.has_window
                ? format(messages::kWindowSolveFailed, plan.window_start, tout, named.c_str())
                : format(messages::kSolveFailed, tout, named.c_str());
    return false;
  }
  reached = solver->get_t();  // on the integrator's axis
  int length = 0;
  solver->get_result(y, length);
  if (y == nullptr || length != n) {
    error = format(messages::kResultLength, y == nullptr ? 0 : length, n);
    return false;
  }
  max_norm = solver->get_max();  // over every rank's share
  if (plan.derivative > 0) {
    const int derived = solver->D_k(reached, plan.derivative);
    if (derived != 0) {
      error = format(messages::kDerivativeFailed, reached, plan.derivative,
                     derivative_result(derived, plan.derivative).c_str());
      return false;
    }
    solver->get_dky(dky, length);
    if (dky == nullptr || length != n) {
      error = format(messages::kResultLength, dky == nullptr ? 0 : length, n);
      return false;
    }
  }
  return true;
}

bool Session::find_grid(std::string& error) {
  if (options.plot_path.empty() || problem == nullptr) return true;
  ProblemShape* shaped = dynamic_cast<ProblemShape*>(problem);
  if (shaped == nullptr || shaped->grid_shape(shape) != 0) return true;
  const long points = static_cast<long>(shape.nx) * shape.ny;
  const long last = (shape.species - 1) * shape.species_stride + (shape.nx - 1) * shape.x_stride +
                    (shape.ny - 1) * shape.y_stride;
  const int whole = whole_n();
  if (shape.species < 1 || shape.nx < 1 || shape.ny < 1 || shape.species * points != whole ||
      shape.species_stride < 0 || shape.x_stride < 0 || shape.y_stride < 0 || last >= whole) {
    error = format(messages::kShapeDoesNotFit, shape.species, shape.nx, shape.ny, whole);
    return false;
  }
  grid = true;
  double t0 = 0.0;
  prop->getProp("t0", t0);
  const double offset = plan.has_window ? plan.window_start : 0.0;
  std::vector<double> row_times = {t0 + offset};
  row_times.insert(row_times.end(), plan.times.begin(), plan.times.end());
  picked_rows = field_rows(row_times, plan.plot_times);
  return true;
}

bool Session::mark_unreached(size_t row, std::string& error) {
  if (!h5.is_open()) return true;
  const double none = std::nan("");
  const std::vector<double> nothing(static_cast<size_t>(n), none);
  for (; row <= plan.times.size(); ++row) {
    const double* dky = plan.derivative > 0 ? nothing.data() : nullptr;
    if (!h5.write_row(row, none, nothing.data(), none, dky, error)) return false;
  }
  return true;
}

void Session::keep_field(size_t row, double t, const double* y) {
  if (!grid || !std::binary_search(picked_rows.begin(), picked_rows.end(), row)) return;
  picked_times.push_back(t);
  picked_states.emplace_back(y, y + whole_n());
}

void Session::teardown() {
  std::fflush(stdout);
  if (set_up) {
    solver->free();  // the solver's own statistics, when it is asked for them
    std::fflush(stdout);
    set_up = false;
  }
  if (driver != nullptr && driver->services() != nullptr) {
    neo::cca::Services* services = driver->services();
    if (solver != nullptr) services->releasePort(HostDriver::kSolverPort);
    if (problem != nullptr) services->releasePort(HostDriver::kSetupPort);
  }
  solver = nullptr;
  problem = nullptr;
  prop = nullptr;
  driver = nullptr;
  // The solver first: it holds ports of the others.
  if (!solver_instance.empty()) framework.destroyInstance(solver_instance);
  for (auto name = plan.instances.rbegin(); name != plan.instances.rend(); ++name) {
    framework.destroyInstance(name->name);
  }
  framework.destroyInstance(HostDriver::kInstance);
}

int report(const std::string& error, int status = kRunFailed) {
  std::fflush(stdout);
  // Under mpirun, the rank that is to say why; the others stop quietly.
  if (error.empty()) return status;
  std::fprintf(stderr, "%s: %s\n", messages::kProgram, error.c_str());
  std::fflush(stderr);
  return status;
}

int usage_error(const std::string& error) { return report(error, kUsageError); }

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string resolve_library(const std::string& name, const std::string& run_file_directory,
                            const std::vector<std::string>& directories) {
  if (name.find('/') != std::string::npos) {
    return name[0] == '/' ? name : run_file_directory + "/" + name;
  }
  for (const std::string& directory : directories) {
    const std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), F_OK) == 0) return candidate;
  }
  return name;
}

std::vector<std::string> library_directories(const std::vector<std::string>& from_options) {
  std::vector<std::string> directories = from_options;
  if (const char* list = std::getenv("HALVANE_LIB_DIR")) {
    std::string rest = list;
    size_t start = 0;
    while (start <= rest.size()) {
      const size_t colon = rest.find(':', start);
      const std::string entry =
          rest.substr(start, colon == std::string::npos ? colon : colon - start);
      if (!entry.empty()) directories.push_back(entry);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  const std::string bin = executable_directory();
  if (!bin.empty()) {
    // lib/ in a build tree; the library directory of the install, where that differs.
    std::vector<std::string> names = {"lib"};
    if (names[0] != HALVANE_INSTALL_LIBDIR) names.push_back(HALVANE_INSTALL_LIBDIR);
    for (const std::string& name : names) {
      char resolved[PATH_MAX];
      const std::string lib = bin + "/../" + name;
      directories.push_back(realpath(lib.c_str(), resolved) ? std::string(resolved) : lib);
    }
  }
  return directories;
}

namespace {

int run_once(const RunOptions& options) {
  std::string error;
  Parallel* parallel = options.parallel;
  // Under mpirun every rank stops when one fails, and one line says why: the
  // checks every rank makes alike are reported by rank 0, the others by the
  // lowest rank that failed.
  const bool writes = parallel == nullptr || parallel->rank() == 0;
  auto once = [&](const std::string& text) { return writes ? text : std::string(); };
  auto agreed = [&](bool ok) { return parallel != nullptr ? parallel->agree(ok, error) : ok; };
  const PlotFormat format = plot_format(options.plot_path);
  if (!options.plot_path.empty() && format == PlotFormat::Unknown) {
    return usage_error(once(host::format(messages::kPlotExtension, options.plot_path.c_str())));
  }
  if (!check_output_targets(
          options.run_file,
          {{"--csv", options.csv_path}, {"--plot", options.plot_path}, {"--h5", options.h5_path}},
          error)) {
    return usage_error(once(error));
  }

  RunPlan plan;
  if (!agreed(read_run_file(options.run_file, plan, error))) return report(error);
  if (plan.ensemble_cells > 0 && !options.plot_path.empty()) {
    return report(once(messages::kEnsembleNoPlot));
  }

  Session session(plan, options);
  OutputFile picture;
  // Opened first, so that an unwritable target stops the run before it
  // starts; by rank 0 alone, which writes them.
  bool opened = true;
  if (writes) {
    opened = (options.csv_path.empty() || session.csv.open(options.csv_path, error)) &&
             (options.h5_path.empty() || session.h5.open(options.h5_path, error)) &&
             (options.plot_path.empty() || picture.open(options.plot_path, error));
  }
  if (!agreed(opened)) return report(error);

  const bool ok = agreed(session.assemble(error)) && agreed(session.configure(error)) &&
                  agreed(session.integrate(error));
  session.teardown();
  if (!ok) return report(error);

  bool written = true;
  if (picture.is_open() && session.on_grid()) {
    FieldPlotData data;
    data.format = format;
    data.title = base_name(plan.file);
    data.shape = session.grid_shape();
    data.times = session.field_times();
    data.states = session.fields();
    written = draw_fields(data, picture, error);
  } else if (picture.is_open()) {
    PlotData data;
    data.format = format;
    data.title = base_name(plan.file);
    data.names = session.table().shown_names();
    data.rows = session.shown_rows();
    data.curves = session.table().solution_columns();
    data.log_time = plan.log_time;
    written = draw_plot(data, picture, error);
  }
  if (written && session.csv.is_open()) written = session.csv.commit(error);
  if (written && session.h5.is_open()) written = session.h5.commit(error);
  if (written && picture.is_open()) written = picture.commit(error);
  if (!agreed(written)) return report(error);
  return kSucceeded;
}

}  // namespace

int run(const RunOptions& options) {
  // Unwinding removes every temporary file and tears the components down
  // before the line is written.
  try {
    return run_once(options);
  } catch (const std::bad_alloc&) {
    return report(messages::kOutOfMemory);
  }
}

}  // namespace host
