#include "host/setup/SolverSetup.h"

#include <cstdio>

#include "framework/InstanceServices.h"
#include "host/integration/ThrownText.h"
#include "host/messages.h"
#include "host/parallel/SpreadState.h"
#include "host/parallel/parallel_messages.h"
#include "host/runfile/NearestName.h"
#include "host/runfile/OutputTimesCheck.h"
#include "host/runfile/SolverKeys.h"
#include "host/setup/EntryRangeText.h"
#include "host/setup/SetupReason.h"
#include "integrator/classic_codes.h"
#include "ports/PropArrays.h"
#include "properties/property_schema.h"

namespace host {

namespace {

// The code of itol = "SS".
constexpr int kScalarTolerance = 0;

const SolverSetting* setting_of(const RunPlan& plan, const char* key) {
  const SolverSetting* last = nullptr;
  for (const SolverSetting& s : plan.solver) {
    if (s.key == key && s.index.empty()) last = &s;
  }
  return last;
}

}  // namespace

std::string SolverSetup::rejected_value(const ProblemEntry& entry) const {
  const std::string range = broken_range(assembly.problem(), entry.key, entry.value);
  return range.empty() ? std::string(messages::kProblemRejected)
                       : format(messages::kProblemRejectedRange, range.c_str());
}

bool SolverSetup::configure(std::string& error) {
  prop_ = assembly.solver()->get_PropObj();
  if (prop_ == nullptr) {
    error = messages::kNoPropertyStore;
    return false;
  }
  int problem_n = 0;
  if (!configure_problem(problem_n, error) || !apply_settings(problem_n, error)) return false;
  warn_of_an_idle_stop_time();
  return take_initial_state(error) && check_problem_port(error);
}

void SolverSetup::warn_of_an_idle_stop_time() const {
  // The store reads tstop only for the stop-time tasks. The run goes on as it
  // always did, so that a run file that ran still runs; the line says why it
  // does not stop.
  const SolverSetting* tstop = setting_of(plan, "tstop");
  Parallel* parallel = assembly.parallel();
  if (tstop == nullptr || (parallel != nullptr && parallel->rank() != 0)) return;
  const int itask = prop_->getProp("itask");
  if (cvode_classic::is_stop_time_task(itask)) return;
  const char* word = properties::schema_row("itask").word_of(itask);
  if (word == nullptr) word = "?";
  const std::string line =
      at(plan, tstop->line, tstop->path, format(messages::kStopTimeWithoutTask, word));
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", messages::kProgram, line.c_str());
  std::fflush(stderr);
}

bool SolverSetup::configure_problem(int& problem_n, std::string& error) {
  ProblemSetupPort* problem = assembly.problem();
  if (problem == nullptr) return true;
  for (const ProblemEntry& entry : plan.problem) {
    const int result = problem->configure(entry.key, entry.value);
    if (result != 0) {
      error = at(plan, entry.line, "problem." + entry.key,
                 result == -1 ? messages::kProblemUnknownKey : rejected_value(entry));
      return false;
    }
  }
  if (assembly.distributed() && !spread_problem(*assembly.parallel(), problem, error)) return false;
  // The problem's sizes first, so that the run file can still override the bandwidths.
  problem_n = problem->N();
  prop_->setProp("N", problem_n);
  int mupper = 0, mlower = 0;
  if (problem->half_bandwidths(mupper, mlower) == 0) {
    prop_->setProp("mupper", mupper);
    prop_->setProp("mlower", mlower);
  }
  return true;
}

// An array holds one value per equation: it is set after every other entry,
// whatever "N" the run file gives and where.
bool SolverSetup::apply_arrays(std::string& error) {
  for (const SolverSetting& s : plan.solver) {
    if (s.kind != SettingKind::Reals) continue;
    // Each rank's share would be the problem's to give, as for initial.y.
    if (assembly.distributed()) {
      error = at(plan, s.line, s.path,
                 format(messages::kInitialOnRanks, assembly.parallel()->size()));
      return false;
    }
    const int n = prop_->getProp("N");
    if (!s.reals.empty() && static_cast<int>(s.reals.size()) != n) {
      error = at(plan, s.line, s.path,
                 format(messages::kWrongLength, n, static_cast<int>(s.reals.size())));
      return false;
    }
    PropArrays* arrays = dynamic_cast<PropArrays*>(prop_);
    if (arrays == nullptr ||
        arrays->setArray(s.key, s.reals.data(), static_cast<int>(s.reals.size())) != 0) {
      error = at(plan, s.line, s.path, messages::kStoreRefused);
      return false;
    }
  }
  return true;
}

bool SolverSetup::apply_settings(int problem_n, std::string& error) {
  for (const SolverSetting& s : plan.solver) {
    int result = 0;
    switch (s.kind) {
      case SettingKind::Word:
        result = prop_->setProp(s.key, s.word);
        if (result == -1 && s.key != "errfp") {
          const std::string near = nearest_name(s.word, option_word_names(s.key));
          error = at(plan, s.line, s.path,
                     near.empty() ? format(messages::kWordRejected, s.word.c_str(),
                                           option_words(s.key).c_str())
                                  : format(messages::kWordRejectedNear, s.word.c_str(),
                                           near.c_str(), option_words(s.key).c_str()));
          return false;
        }
        continue;
      case SettingKind::Integer:
        if (s.key == "N") {
          if (s.integer < 1) {
            error = at(plan, s.line, s.path, messages::kNotPositive);
            return false;
          }
          if (assembly.problem() != nullptr && s.integer != problem_n) {
            error = at(plan, s.line, s.path,
                       format(messages::kNDisagrees, static_cast<int>(s.integer), problem_n));
            return false;
          }
        }
        prop_->setProp(s.key, static_cast<int>(s.integer));
        continue;
      case SettingKind::Real:
        prop_->setProp(s.key, s.real);
        continue;
      case SettingKind::IndexedInteger:
        result = prop_->setProp(s.key, s.index, s.integer);
        break;
      case SettingKind::IndexedReal:
        result = prop_->setProp(s.key, s.index, s.real);
        break;
      case SettingKind::Reals:
        continue;  // once N is settled, below
    }
    if (result != 0) {
      error = at(plan, s.line, s.path, messages::kStoreRefused);
      return false;
    }
  }
  return apply_arrays(error);
}

bool SolverSetup::take_initial_state(std::string& error) {
  if (assembly.problem() == nullptr && setting_of(plan, "N") == nullptr) {
    error = at(plan, plan.solver_line, "solver.N", messages::kNeedN);
    return false;
  }
  n_ = prop_->getProp("N");
  // Each rank's values are its share, which only the problem knows.
  if (assembly.distributed() && (plan.y0.given || plan.atol.given)) {
    error = at(plan, plan.y0.given ? plan.y0.line : plan.atol.line,
               plan.y0.given ? "initial.y" : "initial.atol",
               format(messages::kInitialOnRanks, assembly.parallel()->size()));
    return false;
  }
  // The run file's lists are checked against N before N values are allocated,
  // so that a mistyped N is reported instead of exhausting memory first.
  if (plan.y0.given) {
    if (static_cast<int>(plan.y0.values.size()) != n_) {
      error = at(plan, plan.y0.line, "initial.y",
                 format(messages::kWrongLength, n_, static_cast<int>(plan.y0.values.size())));
      return false;
    }
  } else if (assembly.problem() == nullptr) {
    error = at(plan, plan.initial_line, "initial.y", messages::kMissingValue);
    return false;
  }
  if (plan.atol.given) {
    if (!plan.atol.scalar && static_cast<int>(plan.atol.values.size()) != n_) {
      error = at(plan, plan.atol.line, "initial.atol",
                 format(messages::kWrongLength, n_, static_cast<int>(plan.atol.values.size())));
      return false;
    }
  } else if (assembly.problem() == nullptr) {
    error = at(plan, plan.initial_line, "initial.atol", messages::kMissingValue);
    return false;
  }
  double t0 = 0.0;
  prop_->getProp("t0", t0);
  if (!check_output_times(plan, t0 + (plan.has_window ? plan.window_start : 0.0), error)) {
    return false;
  }

  // A size the solver refuses (below 1) is its own to report, at setup.
  const size_t length = n_ > 0 ? static_cast<size_t>(n_) : 0;
  y0_.assign(length, 0.0);
  atol_.assign(length, 0.0);
  if (assembly.problem() != nullptr) assembly.problem()->initial_values(y0_.data(), atol_.data());
  if (plan.y0.given) y0_ = plan.y0.values;
  if (plan.atol.given) {
    if (plan.atol.scalar) {
      atol_.assign(length, plan.atol.values[0]);
    } else {
      atol_ = plan.atol.values;
    }
  }
  // One scalar tolerance: the solver takes the first entry, so an abstol the
  // run file gives must stand there, not the problem's.
  const SolverSetting* abstol = setting_of(plan, "abstol");
  if (abstol != nullptr && prop_->getProp("itol") == kScalarTolerance) {
    atol_.assign(length, abstol->real);
  }
  return true;
}

bool SolverSetup::check_problem_port(std::string& error) {
  // A missing problem port would end the process inside setup: say which one now.
  const int code = prop_->getProp("LinearSolver");
  // A batch's cells reach the problem through its batch port, whatever the solver.
  const char* port = plan.ensemble_batch ? "BatchProblem" : linear_solver_port(code);
  framework::InstanceServices* services = assembly.framework().services(assembly.solver_instance());
  // A port declared on request is declared only when the run file connects
  // it: undeclared, it is not connected either.
  const bool on_request = plan.ensemble_batch || linear_solver_port_on_request(code);
  const bool unconnected =
      port != nullptr && services != nullptr &&
      (services->hasUsesPort(port) ? !services->isConnected(port) : on_request);
  if (unconnected) {
    const SolverSetting* chosen = setting_of(plan, "LinearSolver");
    error = at(plan, chosen ? chosen->line : plan.solver_line, "solver.LinearSolver",
               format(messages::kSolverPortNotConnected, linear_solver_word(code),
                      assembly.solver_instance().c_str(), port));
    return false;
  }
  return true;
}

std::string SolverSetup::error_file() const {
  const SolverSetting* file = setting_of(plan, "errfp");
  return file != nullptr ? file->word : std::string();
}

bool SolverSetup::set_up(std::string& error) {
  if (assembly.distributed() &&
      !check_shares(*assembly.parallel(), assembly.problem(), n_, global_n, error)) {
    return false;
  }
  SetupReason reason;
  reason.begin(error_file());
  int result = 0;
  try {
    result = assembly.solver()->setup(y0_.data(), atol_.data(), nullptr, nullptr);
  } catch (...) {
    reason.end(nullptr, false);
    error = format(messages::kSetupThrew, thrown_text().c_str());
    return false;
  }
  const std::string why = reason.end();
  if (result != 0) {
    // No free: releaseServices at teardown releases the port that setup took,
    // and the statistics of an integrator that never existed say nothing.
    error = why.empty() ? format(messages::kSetupFailedSilently, result)
                        : format(messages::kSetupFailed, result, why.c_str());
    return false;
  }
  assembly.solver_set_up = true;
  return true;
}

}  // namespace host
