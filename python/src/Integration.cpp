#include "Integration.h"

#include <dlfcn.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "host/assembly/Assembly.h"
#include "host/assembly/HostDriver.h"
#include "host/assembly/LibraryPaths.h"
#include "host/integration/ResultNames.h"
#include "host/integration/StopLines.h"
#include "host/messages.h"
#include "host/outputs/Statistics.h"
#include "host/setup/SetupReason.h"
#include "host/setup/SolverSetup.h"
#include "ports/CvodeRootPort.h"
#include "ports/linear_solver_names.h"

namespace py = pybind11;

namespace halvane_python {

namespace {

constexpr const char* kFile = "halvane.solve";
constexpr const char* kSolver = "solver";
constexpr const char* kProblem = "problem";
constexpr const char* kSetupPort = "ProblemSetup";
constexpr const char* kRootPort = "RootFunctions";
// The solver's results that stop short of the output time.
constexpr int kStopTimeReturn = 1;
constexpr int kRootReturn = 2;

// This module's own file: the component library of CallableProblem.
std::string this_library() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&this_library), &info);
  return info.dli_fname != nullptr ? info.dli_fname : "";
}

void connect(host::RunPlan& plan, const std::string& user, const std::string& uses,
             const std::string& provider, const std::string& provides) {
  host::ConnectionEntry c;
  c.uses = {user, uses};
  c.provides = {provider, provides};
  c.key = "connections.\"" + user + "." + uses + "\"";
  plan.connections.push_back(c);
}

host::RunPlan plan_of(const SolveRequest& request) {
  host::RunPlan plan;
  plan.file = kFile;
  plan.directory = request.working_directory;
  const bool compiled = !request.library.empty();
  plan.libraries = {{"libhalvane.so", 0}, {compiled ? request.library : this_library(), 0}};
  plan.instances = {{kSolver, "Halvane", 0},
                    {kProblem, compiled ? request.class_name : CallableProblem::kClass, 0}};
  connect(plan, host::HostDriver::kInstance, host::HostDriver::kSolverPort, kSolver, "ODESolver");
  connect(plan, host::HostDriver::kInstance, host::HostDriver::kSetupPort, kProblem, kSetupPort);
  // A word no solver has is the store's to refuse, with its words.
  const char* port =
      linear_solvers::Rows::port_name_of(linear_solvers::Rows::code_of(request.linear_solver));
  if (port != nullptr) connect(plan, kSolver, port, kProblem, port);
  if (request.component_roots || !request.callables.events.empty()) {
    plan.events.has_roots = true;
    plan.events.roots = {kProblem, kRootPort};
  }
  for (const Setting& s : request.settings) {
    host::SolverSetting setting;
    setting.key = s.key;
    setting.index = s.index;
    setting.path = s.path;
    setting.kind = static_cast<host::SettingKind>(s.kind);
    setting.word = s.word;
    setting.integer = s.integer;
    setting.real = s.real;
    setting.reals = s.reals;
    plan.solver.push_back(setting);
  }
  for (const auto& [key, value] : request.entries) plan.problem.push_back({key, value, 0});
  plan.y0.given = request.has_y0;
  plan.y0.values = request.y0;
  plan.atol.given = request.has_atol;
  plan.atol.values = request.atol;
  plan.atol.scalar = request.atol_scalar;
  if (request.t_eval.empty()) {
    plan.times = {request.t_end};
    plan.times_key = "t_span";
  } else {
    plan.times.assign(request.t_eval.begin() + (request.t0_in_output ? 1 : 0),
                      request.t_eval.end());
    plan.times_key = "t_eval";
  }
  plan.derivative = request.derivative;
  return plan;
}

// The host's line, named as the call's where the host names no file.
[[noreturn]] void refuse(const std::string& line) {
  const std::string named = std::string(kFile) + ": ";
  throw py::value_error(line.rfind(named, 0) == 0 ? line : named + line);
}

// Keeps the libraries the framework opened loaded once it closes them: a
// script calls solve again and again, and opening libhalvane.so anew each
// time (its relocations and constructors) would cost more than a small
// integration. Like Python's own extension modules, they stay until exit.
void keep_loaded(const host::RunPlan& plan, const host::RunOptions& options) {
  static std::set<std::string> kept;
  const std::vector<std::string> directories = host::library_directories(options.lib_dirs);
  for (const host::LibraryEntry& library : plan.libraries) {
    const std::string path = host::resolve_library(library.name, plan.directory, directories);
    if (kept.count(path) == 0 && dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD) != nullptr)
      kept.insert(path);
  }
}

// Collects the rows and the events of one integration.
class Recorder {
 public:
  Recorder(const SolveRequest& request, SolveOutcome& outcome, CvodePort* solver, int n)
      : request(request), outcome(outcome), solver(solver), n(n) {
    outcome.n = n;
  }

  void initial_row(const std::vector<double>& y0) {
    outcome.t.push_back(request.t0);
    outcome.y.insert(outcome.y.end(), y0.begin(), y0.end());
    // No step taken yet: no derivative.
    if (request.derivative > 0)
      outcome.dky.insert(outcome.dky.end(), n, std::numeric_limits<double>::quiet_NaN());
  }

  // The state the solver reached; false (with the message) when its
  // derivative cannot be had.
  bool row() {
    const double t = solver->get_t();
    outcome.t.push_back(t);
    append(outcome.y, [&](double*& values, int& length) { solver->get_result(values, length); });
    if (request.derivative == 0) return true;
    const int result = solver->D_k(t, request.derivative);
    if (result != 0) {
      outcome.message = host::format(host::messages::kDerivativeFailed, t, request.derivative,
                                     host::derivative_result(result, request.derivative).c_str());
      return false;
    }
    append(outcome.dky, [&](double*& values, int& length) { solver->get_dky(values, length); });
    return true;
  }

  // After a root: its time and state for each function that has one the way
  // it is watched. True when one of them ends the integration.
  bool events() {
    auto* roots = dynamic_cast<CvodeRootPort*>(solver);
    int* info = nullptr;
    int length = 0;
    if (roots != nullptr) roots->get_root_info(info, length);
    if (outcome.t_events.size() < static_cast<size_t>(length)) {
      outcome.t_events.resize(length);
      outcome.y_events.resize(length);
    }
    bool terminal = false;
    for (int i = 0; i < length; ++i) {
      if (info[i] == 0) continue;
      const int direction = i < static_cast<int>(request.event_directions.size())
                                ? request.event_directions[i]
                                : 0;
      if (direction != 0 && direction != info[i]) continue;
      outcome.t_events[i].push_back(solver->get_t());
      double* values = nullptr;
      int count = 0;
      solver->get_result(values, count);
      outcome.y_events[i].insert(outcome.y_events[i].end(), values, values + count);
      if (request.roots_terminal ||
          (i < static_cast<int>(request.event_terminal.size()) && request.event_terminal[i]))
        terminal = true;
    }
    return terminal;
  }

 private:
  template <typename Get>
  void append(std::vector<double>& to, Get get) {
    double* values = nullptr;
    int length = 0;
    get(values, length);
    if (values == nullptr || length != n) {
      to.insert(to.end(), n, std::numeric_limits<double>::quiet_NaN());
      return;
    }
    to.insert(to.end(), values, values + n);
  }

  const SolveRequest& request;
  SolveOutcome& outcome;
  CvodePort* solver;
  int n;
};

}  // namespace

SolveOutcome integrate(SolveRequest& request) {
  const host::RunPlan plan = plan_of(request);
  host::RunOptions options;
  options.run_file = plan.file;
  options.lib_dirs = request.lib_dirs;
  SolveOutcome outcome;
  std::string error;
  host::Assembly assembly(plan, options);
  if (!assembly.assemble(error)) refuse(error);
  keep_loaded(plan, options);
  CallableProblem* callable = nullptr;
  if (request.library.empty()) {
    callable = dynamic_cast<CallableProblem*>(assembly.framework().component(kProblem));
    if (callable == nullptr) refuse(std::string(kFile) + ": the callables' problem is missing");
    callable->bind(std::move(request.callables));
  }
  host::SolverSetup setup(plan, assembly);
  if (!setup.configure(error) || !setup.set_up(error)) refuse(error);

  CvodePort* solver = assembly.solver();
  Recorder recorder(request, outcome, solver, setup.n());
  const bool every_step = request.t_eval.empty();
  if (every_step || request.t0_in_output) recorder.initial_row(setup.y0());
  {
    // A compiled problem never enters Python: other threads may run meanwhile.
    std::optional<py::gil_scoped_release> released;
    if (callable == nullptr) released.emplace();
    host::SetupReason reason;  // the integrator's own line, when a solve fails
    const std::string error_file = setup.error_file();
    size_t k = 0;
    while (k < plan.times.size()) {
      const double tout = plan.times[k];
      reason.begin(error_file);
      int solved = 0;
      try {
        solved = solver->solve(tout);
      } catch (...) {
        reason.end(nullptr, false);
        released.reset();
        throw;  // a callable's exception, with its traceback
      }
      const std::string why = reason.end(host::messages::kSolverErrorReport, solved < 0);
      if (solved < 0) {
        outcome.status = -1;
        outcome.message = host::format(host::messages::kSolveFailed, tout,
                                       host::failed_solve(solved, tout, why).c_str());
        break;
      }
      if (solved == kRootReturn) {
        if (recorder.events()) {
          outcome.status = 1;
          if (every_step && !recorder.row()) outcome.status = -1;
          break;
        }
        continue;  // on to the same output time
      }
      if (!recorder.row()) {
        outcome.status = -1;
        break;
      }
      if (solved == kStopTimeReturn) {
        // The one-step mode stops at the end of the span too: no news there.
        if (!every_step || solver->get_t() != request.t_end) {
          outcome.message = host::format(host::messages::kStopTimeReached, solver->get_t());
        }
        break;
      }
      if (!every_step) ++k;
    }
  }
  const host::Statistics statistics = host::solver_statistics(*setup.prop());
  for (const auto& [name, value] : statistics.counters) outcome.counters.emplace_back(name, value);
  outcome.reals = statistics.reals;
  if (callable != nullptr) callable->release();
  return outcome;
}

}  // namespace halvane_python
