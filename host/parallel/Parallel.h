// The host's side of a run under mpirun: every rank runs the same assembly,
// and what one rank decides or reports, all ranks must agree on. A serial run
// has no Parallel object and takes none of these paths.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace neo {
namespace cca {
class Component;
}
}  // namespace neo

namespace host {

class Parallel {
 public:
  virtual ~Parallel();

  virtual int rank() const = 0;
  virtual int size() const = 0;
  // The run's communicator as a Fortran handle (MPI_Comm_c2f).
  virtual long comm() const = 0;

  // Collective. True when `ok` holds on every rank. Otherwise false on every
  // rank; the lowest rank that failed keeps its `error`, and every other rank's
  // is emptied, so that the run says why once.
  virtual bool agree(bool ok, std::string& error) = 0;

  // The framework's MPI service over the run's communicator, as a component.
  virtual neo::cca::Component* new_mpi_service() = 0;

  // Collective. Checks that the ranks' shares, given as global indices, cover
  // 0 .. global_n - 1 once each, and keeps them for gather. False, with a
  // message on the rank that is to report, when they do not.
  virtual bool set_shares(long global_n, const std::vector<long>& indices, std::string& error) = 0;
  // Collective. Rank 0 receives the ranks' values in the order of the whole
  // problem; other ranks receive nothing. `local` holds this rank's share.
  virtual void gather(const double* local, std::vector<double>& whole) = 0;
};

// The run's Parallel object when the host was started by mpirun (MPI is then
// initialised; it is finalised when the object goes), else null: a host run
// without mpirun is a serial run and does not touch MPI.
std::unique_ptr<Parallel> start_parallel(int& argc, char**& argv);

// For a driver in a process that started MPI itself (Python with mpi4py
// under mpirun): the run's Parallel object over MPI_COMM_WORLD, leaving MPI's
// end to that process; null when MPI is not initialised (or not built in).
std::unique_ptr<Parallel> join_parallel();

}  // namespace host
