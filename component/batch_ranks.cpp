// A batch over MPI ranks: each rank owns its cells, numbered after the lower
// ranks' ones; with "BatchBalance" the costliest ranks lend cells to the
// cheapest for each advance. A cell's result depends only on its state, its
// warm start and its number, so that where it is integrated changes no bit.
#include <cstdio>
#include <cstring>

#include "component/batch.h"
#include "component/batch_messages.h"
#include "component/component_messages.h"
#include "integrator/mpi_plugin_loader.h"

namespace {

// What travels per cell: out, its number, warm start and state; back, its
// state, warm start, cost and result.
constexpr int kOutExtra = 2;
constexpr int kBackExtra = 9;

void offsets_of(const std::vector<int>& counts, int per_cell, std::vector<int>& values,
                std::vector<int>& offsets) {
  values.resize(counts.size());
  offsets.resize(counts.size());
  int at = 0;
  for (size_t r = 0; r < counts.size(); ++r) {
    values[r] = counts[r] * per_cell;
    offsets[r] = at;
    at += values[r];
  }
}

}  // namespace

bool join_ranks(Batch& batch, bool service_declared, neo::cca::Services* services, int cells) {
  batch.ranks = 1;
  batch.rank = 0;
  batch.first = batch.first_cell;
  if (!service_declared) return true;
  const HalvaneMpiTable* mpi = cvode_classic::detail::mpi_table();
  if (mpi == nullptr) {
    std::fprintf(stderr, "%s\n", component::messages::kBatchNoMpiLibrary);
    std::fflush(stderr);
    return false;
  }
  if (!batch.mpi.acquire(services, component::messages::kBatchNoMpiService)) return false;
  batch.comm = batch.mpi.held()->getComm();
  batch.rank = mpi->comm_rank(batch.comm);
  batch.ranks = mpi->comm_size(batch.comm);
  batch.loads.assign(batch.ranks, 0.0);
  const double mine = cells;
  mpi->allgather_doubles(batch.comm, &mine, 1, batch.loads.data());
  for (int r = 0; r < batch.rank; ++r) batch.first += static_cast<int>(batch.loads[r]);
  for (auto* v : {&batch.send_cells, &batch.receive_cells}) v->assign(batch.ranks, 0);
  return true;
}

void leave_ranks(Batch& batch, neo::cca::Services* services) {
  if (batch.mpi.held() != nullptr) batch.mpi.held()->releaseComm(batch.comm);
  batch.mpi.release(services);
  batch.comm = 0;
  batch.ranks = 1;
  batch.rank = 0;
}

void advance_on_ranks(Batch& batch, const BatchEngine::Span& own, double t, double dt) {
  BatchEngine& engine = *batch.engine;
  if (batch.ranks < 2 || !batch.balance) {
    engine.advance(own, t, dt);
    return;
  }
  const HalvaneMpiTable* mpi = cvode_classic::detail::mpi_table();
  const int R = batch.ranks, me = batch.rank, N = batch.N;
  // Each cell's cost in its last advance; before the first, every cell alike.
  auto cost_of = [&](long k) { return own.cost[k] > 0.0 ? own.cost[k] : 1.0; };
  double mine = 0.0;
  for (long k = 0; k < own.count; ++k) mine += cost_of(k);
  mpi->allgather_doubles(batch.comm, &mine, 1, batch.loads.data());
  double total = 0.0;
  for (double load : batch.loads) total += load;
  const double target = total / R;

  // Every rank plans the same flows: the ranks above the mean, in rank
  // order, fill the ranks below it, in rank order. This rank then lends its
  // last cells, one receiver after the other, until each flow is met.
  std::fill(batch.send_cells.begin(), batch.send_cells.end(), 0);
  long keep = own.count;
  {
    int d = 0, r = 0;
    double surplus = 0.0, deficit = 0.0;
    auto next_donor = [&] {
      while (d < R && batch.loads[d] <= target) ++d;
      surplus = d < R ? batch.loads[d] - target : 0.0;
    };
    auto next_receiver = [&] {
      while (r < R && batch.loads[r] >= target) ++r;
      deficit = r < R ? target - batch.loads[r] : 0.0;
    };
    next_donor();
    next_receiver();
    while (d < R && r < R) {
      const double flow = surplus < deficit ? surplus : deficit;
      if (d == me) {
        double lent = 0.0;
        // A cell goes when that brings the lent cost nearer the flow.
        while (keep > 0 && lent + 0.5 * cost_of(keep - 1) <= flow) {
          lent += cost_of(keep - 1);
          --keep;
          ++batch.send_cells[r];
        }
      }
      surplus -= flow;
      deficit -= flow;
      if (surplus <= 0.0) {
        ++d;
        next_donor();
      }
      if (deficit <= 0.0) {
        ++r;
        next_receiver();
      }
    }
  }
  mpi->alltoall_ints(batch.comm, batch.send_cells.data(), batch.receive_cells.data());

  // Out: the lent cells, receiver by receiver, from the end of this rank's
  // cells backwards (the first receiver takes the last cells).
  const int out = N + kOutExtra;
  long lent_total = 0, guests = 0;
  for (int r = 0; r < R; ++r) {
    lent_total += batch.send_cells[r];
    guests += batch.receive_cells[r];
  }
  batch.sent.resize(static_cast<size_t>(lent_total) * (N + kBackExtra));
  batch.received.resize(static_cast<size_t>(guests) * (N + kBackExtra));
  {
    long k = own.count, at = 0;
    for (int r = 0; r < R; ++r) {
      for (int i = 0; i < batch.send_cells[r]; ++i) {
        --k;
        double* cell = &batch.sent[at * out];
        cell[0] = own.first + static_cast<double>(k);
        cell[1] = own.warm[k];
        std::memcpy(cell + kOutExtra, own.y + k * N, sizeof(double) * N);
        ++at;
      }
    }
  }
  offsets_of(batch.send_cells, out, batch.send_counts, batch.send_offsets);
  offsets_of(batch.receive_cells, out, batch.receive_counts, batch.receive_offsets);
  mpi->alltoallv_doubles(batch.comm, batch.sent.data(), batch.send_counts.data(),
                         batch.send_offsets.data(), batch.received.data(),
                         batch.receive_counts.data(), batch.receive_offsets.data());

  batch.guest_numbers.resize(guests);
  batch.guest_warm.resize(guests);
  batch.guest_cost.resize(guests);
  batch.guest_y.resize(static_cast<size_t>(guests) * N);
  batch.guest_results.resize(guests);
  for (long g = 0; g < guests; ++g) {
    const double* cell = &batch.received[g * out];
    batch.guest_numbers[g] = cell[0];
    batch.guest_warm[g] = cell[1];
    std::memcpy(&batch.guest_y[g * N], cell + kOutExtra, sizeof(double) * N);
  }

  BatchEngine::Span kept = own;
  kept.count = keep;
  engine.advance(kept, t, dt);
  BatchEngine::Span lent;
  lent.count = guests;
  lent.numbers = batch.guest_numbers.data();
  lent.y = batch.guest_y.data();
  lent.warm = batch.guest_warm.data();
  lent.cost = batch.guest_cost.data();
  lent.results = batch.guest_results.data();
  engine.advance(lent, t, dt);

  // Back: the guests in the order they came.
  const int back = N + kBackExtra;
  for (long g = 0; g < guests; ++g) {
    double* cell = &batch.received[g * back];
    const BatchCellResult& r = batch.guest_results[g];
    std::memcpy(cell, &batch.guest_y[g * N], sizeof(double) * N);
    double* tail = cell + N;
    tail[0] = batch.guest_warm[g];
    tail[1] = batch.guest_cost[g];
    tail[2] = r.result;
    tail[3] = r.attempts;
    tail[4] = static_cast<double>(r.steps);
    tail[5] = static_cast<double>(r.f_evaluations);
    tail[6] = static_cast<double>(r.failures);
    tail[7] = static_cast<double>(r.error_test_failures);
    tail[8] = static_cast<double>(r.convergence_failures);
  }
  offsets_of(batch.receive_cells, back, batch.receive_counts, batch.receive_offsets);
  offsets_of(batch.send_cells, back, batch.send_counts, batch.send_offsets);
  mpi->alltoallv_doubles(batch.comm, batch.received.data(), batch.receive_counts.data(),
                         batch.receive_offsets.data(), batch.sent.data(), batch.send_counts.data(),
                         batch.send_offsets.data());
  long k = own.count;
  for (long at = 0; at < lent_total; ++at) {
    --k;
    const double* cell = &batch.sent[at * back];
    const double* tail = cell + N;
    std::memcpy(own.y + k * N, cell, sizeof(double) * N);
    own.warm[k] = tail[0];
    own.cost[k] = tail[1];
    BatchCellResult& r = own.results[k];
    r.result = static_cast<int>(tail[2]);
    r.attempts = static_cast<int>(tail[3]);
    r.steps = static_cast<long>(tail[4]);
    r.f_evaluations = static_cast<long>(tail[5]);
    r.failures = static_cast<long>(tail[6]);
    r.error_test_failures = static_cast<long>(tail[7]);
    r.convergence_failures = static_cast<long>(tail[8]);
    r.next_step = own.warm[k];
  }
}
