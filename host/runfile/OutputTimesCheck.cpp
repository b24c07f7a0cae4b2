#include "host/runfile/OutputTimesCheck.h"

#include "host/messages.h"

namespace host {

bool check_output_times(const RunPlan& plan, double start, std::string& error) {
  if (plan.times.empty()) return true;
  if (plan.times[0] == start) {
    error = at(plan, plan.times_line, plan.times_key,
               format(messages::kTimeAtStart, plan.times[0], start));
    return false;
  }
  const bool forward = plan.times[0] > start;
  for (size_t k = 1; k < plan.times.size(); ++k) {
    const double before = plan.times[k - 1], now = plan.times[k];
    if (forward ? now > before : now < before) continue;
    error = at(plan, plan.times_line, plan.times_key,
               format(messages::kTimesTurn, now, before,
                      forward ? messages::kForward : messages::kBackward, start));
    return false;
  }
  return true;
}

}  // namespace host
