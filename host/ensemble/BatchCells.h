// An ensemble's cells as one batch of the solver's CvodeBatchPort (the run
// file's [ensemble] with threads or balance): this rank's share advanced
// together from one output time to the next, on the solver's threads.
#pragma once

#include <string>

#include "host/ensemble/Ensemble.h"
#include "host/outputs/Progress.h"

namespace host {

// Cells first..first + count - 1 to the last output time, their final states
// into finals (count * n values). False with a message; progress (may be
// null) counts the cells' advances.
bool integrate_batch(const EnsembleRun& run, long first, long count, int n, double* finals,
                     Progress* progress, std::string& error);

}  // namespace host
