// The run file's actions at a root: checked against the problem once it is
// set up, then applied to the state at each root before the run goes on.
#pragma once

#include <string>
#include <vector>

#include "host/runfile/RunPlan.h"

namespace host {

// False, with a message at the action's line, for a root function or a
// component the problem does not have.
bool check_actions(const RunPlan& plan, int root_functions, int n, std::string& error);

struct EventOutcome {
  int root = 0;       // the lowest root function that crossed zero, from 1; 0: none
  bool stop = false;  // an action of one of them ends the run
};

// Applies to y, in the order of the file, the actions of every root function
// with found[i] != 0 (length entries).
EventOutcome apply_actions(const EventsPlan& events, const int* found, int length,
                           std::vector<double>& y);

}  // namespace host
