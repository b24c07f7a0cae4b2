#include "host/parallel/SpreadState.h"

#include <vector>

#include "framework/FrameworkMessages.h"
#include "host/messages.h"
#include "host/parallel/parallel_messages.h"
#include "neo/Component.h"
#include "ports/CvodeMpiPort.h"
#include "ports/DistributedProblemPort.h"
#include "ports/DistributionReason.h"

namespace host {

namespace {
// A name no run file can give an instance: those have no ".".
constexpr const char* kMpiInstance = "host.MPI";
constexpr const char* kMpiPort = "MPIService";
}  // namespace

bool join_ranks(Parallel& parallel, framework::Framework& framework,
                const std::string& solver_instance, CvodePort* solver, ProblemSetupPort* problem,
                bool& distributed, std::string& error) {
  distributed = false;
  const int size = parallel.size();
  DistributedProblemPort* share =
      problem != nullptr ? dynamic_cast<DistributedProblemPort*>(problem) : nullptr;
  if (share == nullptr) {
    if (size == 1) return true;
    error = format(problem == nullptr ? messages::kParallelNeedsSetup : messages::kNotDistributable,
                   size);
    return false;
  }
  CvodeMpiPort* spread = dynamic_cast<CvodeMpiPort*>(solver);
  if (spread == nullptr) {
    error = messages::kSolverNotDistributable;
    return false;
  }
  if (spread->use_mpi_service() != 0) {
    error = messages::kSolverRefusedMpi;
    return false;
  }
  if (!framework.addInstance(kMpiInstance, parallel.new_mpi_service(), error)) return false;
  if (!framework.connect(solver_instance, kMpiPort, kMpiInstance, kMpiPort, error)) return false;
  distributed = true;
  return true;
}

bool connect_batch_ranks(Parallel& parallel, framework::Framework& framework,
                         const std::string& solver_instance, CvodePort* solver,
                         std::string& error) {
  CvodeMpiPort* spread = dynamic_cast<CvodeMpiPort*>(solver);
  if (spread == nullptr) {
    error = messages::kSolverNotDistributable;
    return false;
  }
  if (spread->use_mpi_service() != 0) {
    error = messages::kSolverRefusedMpi;
    return false;
  }
  if (!framework.addInstance(kMpiInstance, parallel.new_mpi_service(), error)) return false;
  return framework.connect(solver_instance, kMpiPort, kMpiInstance, kMpiPort, error);
}

bool spread_problem(Parallel& parallel, ProblemSetupPort* problem, std::string& error) {
  // A problem that can say why it refuses says it in the host's line.
  if (auto* reasoned = dynamic_cast<DistributionReason*>(problem)) {
    std::string why;
    if (reasoned->distribute_saying_why(parallel.comm(), parallel.rank(), parallel.size(), why) ==
        0) {
      return true;
    }
    error = why.empty() ? format(messages::kDistributeRefused, parallel.size())
                        : format(messages::kDistributeRefusedWhy, parallel.size(), why.c_str());
    return false;
  }
  DistributedProblemPort* share = dynamic_cast<DistributedProblemPort*>(problem);
  if (share->distribute(parallel.comm(), parallel.rank(), parallel.size()) != 0) {
    error = format(messages::kDistributeRefused, parallel.size());
    return false;
  }
  return true;
}

bool check_shares(Parallel& parallel, ProblemSetupPort* problem, int local_n, long& global_n,
                  std::string& error) {
  DistributedProblemPort* share = dynamic_cast<DistributedProblemPort*>(problem);
  global_n = share->global_N();
  std::vector<long> indices(local_n > 0 ? local_n : 0, -1);
  if (local_n > 0) share->global_indices(indices.data());
  return parallel.set_shares(global_n, indices, error);
}

}  // namespace host
