// The steps a run under mpirun adds to a serial one: the solver and the
// problem joined to the run's ranks, and the problem's shares checked.
#pragma once

#include <string>

#include "framework/Framework.h"
#include "host/parallel/Parallel.h"
#include "ports/CvodePort.h"
#include "ports/ProblemSetupPort.h"

namespace host {

// Whether the state is spread over the ranks: on several ranks always (or
// false with a message); on one rank when the problem can be spread, else
// the run stays serial. When spread, the solver is asked to use the MPI
// service, which is added as an instance and connected to it.
bool join_ranks(Parallel& parallel, framework::Framework& framework,
                const std::string& solver_instance, CvodePort* solver, ProblemSetupPort* problem,
                bool& distributed, std::string& error);

// After the problem's entries: the problem learns its rank, the number of
// ranks and the communicator, and may refuse them.
// A batch that balances its cells over the ranks (ensemble.balance): the
// solver asked for MPI and given the host's MPI service. False with a message.
bool connect_batch_ranks(Parallel& parallel, framework::Framework& framework,
                         const std::string& solver_instance, CvodePort* solver, std::string& error);

bool spread_problem(Parallel& parallel, ProblemSetupPort* problem, std::string& error);

// Once every rank has configured its problem: every rank's share, as global indices, checked
// against the whole problem and kept for Parallel::gather. Collective.
bool check_shares(Parallel& parallel, ProblemSetupPort* problem, int local_n, long& global_n,
                  std::string& error);

}  // namespace host
