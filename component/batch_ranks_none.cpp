// A build without MPI: a batch stays on its rank.
#include "component/batch.h"

bool join_ranks(Batch& batch, bool, neo::cca::Services*, int) {
  batch.ranks = 1;
  batch.first = batch.first_cell;
  return true;
}

void leave_ranks(Batch&, neo::cca::Services*) {}

void advance_on_ranks(Batch& batch, const BatchEngine::Span& own, double t, double dt) {
  batch.engine->advance(own, t, dt);
}
