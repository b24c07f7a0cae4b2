#include "host/integration/EventActions.h"

#include "host/messages.h"

namespace host {

bool check_actions(const RunPlan& plan, int root_functions, int n, std::string& error) {
  for (const EventAction& action : plan.events.actions) {
    if (action.root > root_functions) {
      error = at(plan, action.line, "events.action.root",
                 format(messages::kNoSuchRootFunction, root_functions));
      return false;
    }
    if (action.kind != EventAction::Kind::Stop && action.component > n) {
      error =
          at(plan, action.line, "events.action.component", format(messages::kNoSuchComponent, n));
      return false;
    }
  }
  return true;
}

EventOutcome apply_actions(const EventsPlan& events, const int* found, int length,
                           std::vector<double>& y) {
  EventOutcome outcome;
  for (int i = length - 1; i >= 0; --i) {
    if (found[i] != 0) outcome.root = i + 1;
  }
  for (const EventAction& action : events.actions) {
    if (action.root > length || found[action.root - 1] == 0) continue;
    const size_t at = static_cast<size_t>(action.component - 1);
    switch (action.kind) {
      case EventAction::Kind::Set:
        y[at] = action.value;
        break;
      case EventAction::Kind::Scale:
        y[at] *= action.value;
        break;
      case EventAction::Kind::Stop:
        outcome.stop = true;
        break;
    }
  }
  return outcome;
}

}  // namespace host
