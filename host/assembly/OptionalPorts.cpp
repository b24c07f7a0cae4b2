#include "host/assembly/OptionalPorts.h"

#include "host/messages.h"
#include "neo/Component.h"
#include "ports/CvodeBatchPort.h"
#include "ports/CvodeEventPort.h"
#include "ports/CvodeJacTimesPort.h"
#include "ports/CvodeRootPort.h"
#include "ports/CvodeSparsePort.h"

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

}  // namespace host
