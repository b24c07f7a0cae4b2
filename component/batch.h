// What the component keeps for a batch of cells (CvodeBatchPort): the
// problem's port, declared on request, the engine while a batch is set up,
// and, once use_mpi_service was called, the ranks the batch is spread over.
#pragma once

#include <memory>
#include <vector>

#include "component/batch_engine.h"
#include "component/optional_port.h"
#include "ports/BatchProblemPort.h"
#include "ports/MpiServicePort.h"

struct Batch {
  OptionalPort<BatchProblemPort> port{"BatchProblem", "BatchProblemPort"};  // held while set up
  void* f_data = nullptr;  // the driver's, for every callback
  int N = 0;
  int first_cell = 0;  // set_first_cell's
  std::unique_ptr<BatchEngine> engine;
  std::vector<int> failed;  // of the last advance, rising

  // Over ranks (batch_ranks.cpp): the service and its communicator while set
  // up, this rank's place, and the number of this rank's first cell.
  OptionalPort<MpiServicePort> mpi{"MPIService", "MpiServicePort"};
  long comm = 0;
  int rank = 0;
  int ranks = 1;
  int first = 0;
  bool balance = false;
  // What cells lent to other ranks and borrowed from them travel in; kept
  // from advance to advance.
  std::vector<double> sent, received, guest_numbers, guest_y, guest_warm, guest_cost, loads;
  std::vector<BatchCellResult> guest_results;
  std::vector<int> send_cells, receive_cells, send_counts, send_offsets, receive_counts,
      receive_offsets;
};

// Whether the batch is spread over ranks: with the MPI service declared, the
// communicator is taken and every rank learns the number of its first cell
// (collective). False after one line when the service or MPI is missing.
bool join_ranks(Batch& batch, bool service_declared, neo::cca::Services* services, int cells);
// The communicator and the service go back.
void leave_ranks(Batch& batch, neo::cca::Services* services);
// Advances this rank's cells: with "BatchBalance" over ranks, the costliest
// ranks lend their last cells to the cheapest for the integration, by each
// cell's cost in the previous advance, and get them back (collective).
void advance_on_ranks(Batch& batch, const BatchEngine::Span& own, double t, double dt);
