// halvane.run: a run file run by the host's own code (host::run), its
// results read back from the file the host wrote for them, so that Python
// sees the very numbers a run of halvane-host writes. Under mpirun (with
// MPI started by mpi4py) every rank takes part, and rank 0 reads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvane_python {

struct RunRequest {
  std::string run_file;
  std::string h5_path;   // the host's HDF5 file, for a run of output times
  std::string csv_path;  // the host's CSV file, for an ensemble
  std::vector<std::string> lib_dirs;
};

// The host's exit status (0, 1 or 2) and, for a failure, its line.
struct RunStatus {
  int status = 0;
  std::string failure;
  bool is_ensemble = false;
  int rank = 0;
};

// Whether the run file (if it reads) describes an ensemble, whose results
// come as a CSV file instead.
bool is_ensemble(const std::string& run_file);

RunStatus run_host(const RunRequest& request);

// What the host's HDF5 file holds.
struct Hdf5Contents {
  std::vector<double> t, y, max_norm, dky;  // y and dky: rows of n
  int n = 0;
  int derivative = 0;
  std::vector<std::pair<std::string, int64_t>> counters;
  std::vector<std::pair<std::string, double>> reals;
  std::vector<std::pair<std::string, std::string>> texts;
};

// False, with a message, when the file cannot be read as the host writes it.
bool read_hdf5(const std::string& path, Hdf5Contents& contents, std::string& error);

}  // namespace halvane_python
