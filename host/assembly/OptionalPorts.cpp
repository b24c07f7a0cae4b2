#include "host/assembly/OptionalPorts.h"

#include "framework/InstanceServices.h"
#include "host/messages.h"
#include "neo/Component.h"
#include "ports/CvodeBatchPort.h"
#include "ports/CvodeEventPort.h"
#include "ports/CvodeJacTimesPort.h"
#include "ports/CvodeRootPort.h"
#include "ports/CvodeSensitivityPort.h"
#include "ports/CvodeSparsePort.h"
#include "ports/SensitivityPort.h"

namespace host {

void declare_optional_ports(framework::Framework& framework, const RunPlan& plan) {
  for (const ConnectionEntry& c : plan.connections) {
    neo::cca::Component* user = framework.component(c.uses.instance);
    if (user == nullptr) continue;  // the connection reports it
    if (c.uses.port == "Sparse") {
      if (auto* sparse = dynamic_cast<CvodeSparsePort*>(user)) sparse->use_sparse_jacobian();
    } else if (c.uses.port == "RootFunctions") {
      if (auto* roots = dynamic_cast<CvodeRootPort*>(user)) roots->use_root_functions();
    } else if (c.uses.port == "JacTimes") {
      if (auto* products = dynamic_cast<CvodeJacTimesPort*>(user)) products->use_jac_times();
    } else if (c.uses.port == "BatchProblem") {
      if (auto* batch = dynamic_cast<CvodeBatchPort*>(user)) batch->use_batch_problem();
    }
  }
}

bool connect_root_functions(framework::Framework& framework, const RunPlan& plan,
                            const std::string& solver_instance, CvodePort* solver,
                            std::string& error) {
  if (!plan.events.has_roots) return true;
  // The solver declares its uses port for root functions only when asked to.
  CvodeRootPort* roots = dynamic_cast<CvodeRootPort*>(solver);
  if (roots == nullptr) {
    error = at(plan, plan.events.roots_line, "events.roots",
               format(messages::kNoRootFinding, solver_instance.c_str()));
    return false;
  }
  roots->use_root_functions();
  std::string reason;
  if (!framework.connect(solver_instance, "RootFunctions", plan.events.roots.instance,
                         plan.events.roots.port, reason)) {
    error = at(plan, plan.events.roots_line, "events.roots", reason);
    return false;
  }
  // Directions and actions need the solver's event port.
  const bool directions = !plan.events.directions.empty();
  if (!directions && plan.events.actions.empty()) return true;
  CvodeEventPort* events = dynamic_cast<CvodeEventPort*>(solver);
  if (events == nullptr) {
    error = at(plan, directions ? plan.events.directions_line : plan.events.actions_line,
               directions ? "events.directions" : "events.action",
               format(messages::kNoEvents, solver_instance.c_str()));
    return false;
  }
  if (directions &&
      events->set_root_directions(plan.events.directions.data(),
                                  static_cast<int>(plan.events.directions.size())) != 0) {
    error =
        at(plan, plan.events.directions_line, "events.directions", messages::kDirectionsRefused);
    return false;
  }
  return true;
}

bool connect_sensitivities(framework::Framework& framework, const RunPlan& plan,
                           const std::string& solver_instance, CvodePort* solver,
                           std::vector<std::string>& names, std::string& error) {
  names.clear();
  const SensitivityPlan& wanted = plan.sensitivity;
  if (!wanted.given) return true;
  const std::string port_name = wanted.port.instance + "." + wanted.port.port;
  CvodeSensitivityPort* sensitivities = dynamic_cast<CvodeSensitivityPort*>(solver);
  if (sensitivities == nullptr) {
    error = at(plan, wanted.line, "sensitivity",
               format(messages::kNoSensitivities, solver_instance.c_str()));
    return false;
  }
  framework::InstanceServices* owner = framework.services(wanted.port.instance);
  SensitivityPort* problem =
      owner != nullptr ? dynamic_cast<SensitivityPort*>(owner->providedPort(wanted.port.port))
                       : nullptr;
  if (problem == nullptr) {
    error = at(plan, wanted.port_line, "sensitivity.port",
               format(messages::kNoSensitivityPort, port_name.c_str()));
    return false;
  }
  // The problem's parameters by name; the run file's, in its order, or all.
  std::vector<std::string> offered;
  for (int j = 0; j < problem->num_params(); ++j) {
    const char* name = problem->param_name(j);
    offered.push_back(name != nullptr ? name : "p" + std::to_string(j + 1));
  }
  std::vector<int> indices;
  if (wanted.parameters.empty()) {
    for (size_t j = 0; j < offered.size(); ++j) indices.push_back(static_cast<int>(j));
  }
  for (const std::string& name : wanted.parameters) {
    size_t j = 0;
    while (j < offered.size() && offered[j] != name) ++j;
    if (j == offered.size()) {
      std::string all;
      for (const std::string& o : offered) all += (all.empty() ? "" : ", ") + o;
      error = at(plan, wanted.parameters_line, "sensitivity.parameters",
                 format(messages::kUnknownParameter, name.c_str(), all.c_str()));
      return false;
    }
    indices.push_back(static_cast<int>(j));
  }
  for (int j : indices) names.push_back(offered[static_cast<size_t>(j)]);
  sensitivities->use_sensitivities(wanted.corrector, wanted.error_control ? 1 : 0);
  sensitivities->set_sensitivity_parameters(indices.data(), static_cast<int>(indices.size()));
  std::string reason;
  if (!framework.connect(solver_instance, "Sensitivities", wanted.port.instance,
                         wanted.port.port, reason)) {
    error = at(plan, wanted.port_line, "sensitivity.port", reason);
    return false;
  }
  return true;
}

}  // namespace host
