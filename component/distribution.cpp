// A state spread over MPI ranks: the optional uses port "MPIService", the
// communicator it hands out, the checks every rank makes together before a
// distributed setup, and the parallel environment of the vectors.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "component/Halvane.h"
#include "component/component_messages.h"
#include "component/linear_solver_table.h"
#include "integrator/mpi_plugin_loader.h"
#include "integrator/parallel_environment.h"
#include "properties/property_schema.h"

namespace {

// One line on standard error, from rank 0 only: every rank reaches the same
// verdict, and the run reports it once.
template <class... Args>
void refuse_once(const Distribution& d, const char* format, Args... args) {
  if (!d.reports_here()) return;
  if constexpr (sizeof...(Args) == 0) {
    std::fputs(format, stderr);
  } else {
    std::fprintf(stderr, format, args...);
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Without its MPI library the solver cannot ask a communicator for this
// process's rank: the launcher's environment names it (Open MPI's, MPICH's
// and PMIx's variables), and rank 0 alone says why. Without a launcher each
// process is a run of its own, and says so.
bool first_of_the_run() {
  for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMI_RANK", "PMIX_RANK"}) {
    if (const char* value = std::getenv(name)) return std::strcmp(value, "0") == 0;
  }
  return true;
}

// The settings every rank must share, in the schema's order.
constexpr int shared_count() {
  int count = 0;
  for (const properties::PropertyKey& row : properties::kPropertySchema)
    count += row.ranks_agree ? 1 : 0;
  return count;
}
constexpr int kSharedCount = shared_count();
struct SharedKeys {
  const properties::PropertyKey* rows[kSharedCount];
};
constexpr SharedKeys shared_keys() {
  SharedKeys keys{};
  int i = 0;
  for (const properties::PropertyKey& row : properties::kPropertySchema)
    if (row.ranks_agree) keys.rows[i++] = &row;
  return keys;
}
constexpr SharedKeys kShared = shared_keys();

}  // namespace

int Halvane::use_mpi_service() {
  // A driver that never asks for MPI sees only the ports it always saw.
  distribution.port.declare(services);
  return 0;
}

bool Halvane::distribute_state(bool values_given) {
  if (!distribution.port.declared()) return true;
  // A new communicator, and new vectors over it: nothing of an earlier setup
  // may outlive the environment it was made in.
  discard_integrator();
  discard_vectors();
  leave_distribution();

  // MPI comes with libhalvane_mpi.so, opened at the first distributed setup.
  const HalvaneMpiTable* mpi = cvode_classic::detail::mpi_table();
  if (mpi == nullptr) {
    if (first_of_the_run()) {
      std::fprintf(stderr, "%s\n", component::messages::kNoMpiLibrary);
      std::fflush(stderr);
    }
    return false;
  }

  if (!distribution.port.acquire(services, component::messages::kNoMpiService)) return false;
  distribution.comm = distribution.port.held()->getComm();
  const long comm = distribution.comm;
  distribution.rank = mpi->comm_rank(comm);
  distribution.size = mpi->comm_size(comm);

  // One reduction gives, for every shared setting, its lowest value and the
  // negation of its highest, the lowest rank without equations and the
  // lowest without initial values.
  const int N = prop->getProp("N");
  double local[2 * kSharedCount + 2];
  double lowest[2 * kSharedCount + 2];
  for (int i = 0; i < kSharedCount; ++i) {
    const properties::PropertyKey& row = *kShared.rows[i];
    double value = 0.0;
    if (row.type == properties::ValueType::Real) {
      prop->getProp(row.key, value);
    } else {
      value = prop->getProp(row.key);
    }
    local[2 * i] = value;
    local[2 * i + 1] = -value;
  }
  local[2 * kSharedCount] = N < 1 ? distribution.rank : distribution.size;
  local[2 * kSharedCount + 1] = values_given ? distribution.size : distribution.rank;
  mpi->min_doubles(comm, local, lowest, 2 * kSharedCount + 2);
  const int itol = prop->getProp("itol");
  for (int i = 0; i < kSharedCount; ++i) {
    // A scalar tolerance is each rank's own business under per-equation tolerances.
    if (itol != 0 && kShared.rows[i]->key == std::string("abstol")) continue;
    if (lowest[2 * i] != -lowest[2 * i + 1]) {
      refuse_once(distribution, component::messages::kRanksDisagree, kShared.rows[i]->key,
                  lowest[2 * i], -lowest[2 * i + 1]);
      return false;
    }
  }
  const int without = static_cast<int>(lowest[2 * kSharedCount]);
  if (without < distribution.size) {
    refuse_once(distribution, component::messages::kRankWithoutEquations, without);
    return false;
  }
  const int valueless = static_cast<int>(lowest[2 * kSharedCount + 1]);
  if (valueless < distribution.size) {
    refuse_once(distribution, component::messages::kRankWithoutValues, valueless);
    return false;
  }

  const int code = prop->getProp("LinearSolver");
  bool distributed = true;
  const char* word = "";
  LinearSolverTable::with_code(code, [&](auto row) {
    distributed = decltype(row)::distributed;
    word = decltype(row)::word;
  });
  if (!distributed) {
    refuse_once(distribution, component::messages::kNotDistributed, word);
    return false;
  }

  long local_length = N;
  long global_length = 0;
  mpi->sum_longs(comm, &local_length, &global_length, 1);
  machEnv = cvode_classic::M_EnvInit_Parallel(comm, local_length, global_length);
  int made = machEnv != nullptr ? 1 : 0;
  int everywhere = 0;
  mpi->min_ints(comm, &made, &everywhere, 1);
  if (!everywhere) {
    refuse_once(distribution, component::messages::kNoParallelEnvironment);
    discard_parallel_environment();
    return false;
  }
  return true;
}

int Halvane::first_failing_rank(bool ok) {
  // A serial run asks nothing of MPI: its library stays unloaded.
  if (machEnv == nullptr) return ok ? -1 : distribution.rank;
  const HalvaneMpiTable* mpi = cvode_classic::detail::mpi_table();
  if (mpi == nullptr) return ok ? -1 : distribution.rank;
  int mine = ok ? distribution.size : distribution.rank;
  int first = distribution.size;
  mpi->min_ints(distribution.comm, &mine, &first, 1);
  return first < distribution.size ? first : -1;
}

void Halvane::leave_distribution() {
  discard_parallel_environment();
  if (distribution.port.held() != nullptr) distribution.port.held()->releaseComm(distribution.comm);
  distribution.port.release(services);
  distribution.comm = 0;
  distribution.rank = 0;
  distribution.size = 1;
}

void Halvane::discard_parallel_environment() {
  // The vectors made in it go first.
  if (machEnv != nullptr) {
    discard_integrator();
    discard_vectors();
  }
  cvode_classic::M_EnvFree_Parallel(machEnv);
  machEnv = nullptr;
}
