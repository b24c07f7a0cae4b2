#include "host/assembly/Assembly.h"

#include <cstdio>

#include "host/assembly/LibraryPaths.h"
#include "host/assembly/OptionalPorts.h"
#include "host/messages.h"
#include "host/parallel/SpreadState.h"
#include "host/parallel/parallel_messages.h"
#include "neo/BadCastMessage.h"
#include "neo/Services.h"

namespace host {

namespace {

const ConnectionEntry* connection_of(const RunPlan& plan, const char* instance, const char* port) {
  for (const ConnectionEntry& c : plan.connections) {
    if (c.uses.instance == instance && c.uses.port == port) return &c;
  }
  return nullptr;
}

}  // namespace

bool Assembly::assemble(std::string& error) {
  driver = new HostDriver();
  if (!framework_.addInstance(HostDriver::kInstance, driver, error)) {
    driver = nullptr;
    return false;
  }
  const std::vector<std::string> directories = library_directories(options.lib_dirs);
  for (const LibraryEntry& library : plan.libraries) {
    std::string reason;
    const std::string path = resolve_library(library.name, plan.directory, directories);
    if (!framework_.loader().load(path, reason)) {
      error = at(plan, library.line, "libraries", reason);
      return false;
    }
  }
  for (const InstanceEntry& instance : plan.instances) {
    std::string reason;
    if (!framework_.createInstance(instance.name, instance.class_name, reason)) {
      error = at(plan, instance.line, "instances." + instance.name, reason);
      return false;
    }
  }
  declare_optional_ports(framework_, plan);
  for (const ConnectionEntry& c : plan.connections) {
    std::string reason;
    if (!framework_.connect(c.uses.instance, c.uses.port, c.provides.instance, c.provides.port,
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
  solver_instance_ = to_solver->provides.instance;
  const bool has_setup =
      connection_of(plan, HostDriver::kInstance, HostDriver::kSetupPort) != nullptr;
  if (!plan.problem.empty() && !has_setup) {
    error = at(plan, plan.problem_line, "problem", messages::kNoProblemSetup);
    return false;
  }

  // The framework checked the port types by name; the casts check the objects.
  neo::cca::Services* services = driver->services();
  solver_ = dynamic_cast<CvodePort*>(services->getPort(HostDriver::kSolverPort));
  jcpp::BadCastMessage::checkDynamicCast(solver_, __FILE__, __LINE__);
  if (has_setup) {
    problem_ = dynamic_cast<ProblemSetupPort*>(services->getPort(HostDriver::kSetupPort));
    jcpp::BadCastMessage::checkDynamicCast(problem_, __FILE__, __LINE__);
  }
  // The cells of an ensemble are each integrated whole, on one rank.
  if (parallel_ != nullptr && plan.ensemble_cells == 0 &&
      !join_ranks(*parallel_, framework_, solver_instance_, solver_, problem_, distributed_,
                  error)) {
    return false;
  }
  // A batch that balances its cells over the ranks reaches them itself.
  if (parallel_ != nullptr && plan.ensemble_batch && plan.ensemble_balance &&
      !connect_batch_ranks(*parallel_, framework_, solver_instance_, solver_, error)) {
    return false;
  }
  // The solver hands root functions this rank's share of the state only: on
  // several ranks each would look at another part of it, and the ranks would
  // part ways at the first root one of them finds.
  if (distributed_ && parallel_->size() > 1 && plan.events.has_roots) {
    error = at(plan, plan.events.roots_line, "events.roots",
               format(messages::kRootsOnRanks, parallel_->size()));
    return false;
  }
  if (!connect_root_functions(framework_, plan, solver_instance_, solver_, error)) return false;
  // The host reads a whole state's sensitivities, one cell's at a time.
  if (plan.sensitivity.given && (distributed_ || plan.ensemble_cells > 0)) {
    error = at(plan, plan.sensitivity.line, "sensitivity",
               distributed_ ? messages::kSensitivitiesOnRanks : messages::kSensitivitiesInEnsemble);
    return false;
  }
  if (plan.sensitivity.given && !plan.events.actions.empty()) {
    error = at(plan, plan.sensitivity.line, "sensitivity", messages::kSensitivitiesWithActions);
    return false;
  }
  return connect_sensitivities(framework_, plan, solver_instance_, solver_, sensitivity_names_,
                               error);
}

void Assembly::teardown() {
  std::fflush(stdout);
  if (solver_set_up) {
    solver_->free();  // the solver's own statistics, when it is asked for them
    std::fflush(stdout);
    solver_set_up = false;
  }
  if (driver != nullptr && driver->services() != nullptr) {
    neo::cca::Services* services = driver->services();
    if (solver_ != nullptr) services->releasePort(HostDriver::kSolverPort);
    if (problem_ != nullptr) services->releasePort(HostDriver::kSetupPort);
  }
  solver_ = nullptr;
  problem_ = nullptr;
  driver = nullptr;
  // The solver first: it holds ports of the others.
  if (!solver_instance_.empty()) framework_.destroyInstance(solver_instance_);
  for (auto name = plan.instances.rbegin(); name != plan.instances.rend(); ++name) {
    framework_.destroyInstance(name->name);
  }
  framework_.destroyInstance(HostDriver::kInstance);
}

}  // namespace host
