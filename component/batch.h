// What the component keeps for a batch of cells (CvodeBatchPort): the
// problem's port, declared on request, and the engine while a batch is set up.
#pragma once

#include <memory>

#include "component/batch_engine.h"
#include "component/optional_port.h"
#include "ports/BatchProblemPort.h"

struct Batch {
  OptionalPort<BatchProblemPort> port{"BatchProblem", "BatchProblemPort"};  // held while set up
  void* f_data = nullptr;  // the driver's, for every callback
  int N = 0;
  int first_cell = 0;  // added to the cell index the problem sees
  std::unique_ptr<BatchEngine> engine;
};
