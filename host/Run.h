// One run of the host: read the run file, assemble the components in the
// in-process framework (assembly/), set the solver up (setup/), integrate to
// every output time (integration/), report, and tear everything down again.
#pragma once

#include <string>
#include <vector>

namespace host {

class Parallel;

struct RunOptions {
  std::string run_file;
  std::string csv_path;               // empty: no CSV file
  std::string plot_path;              // empty: no plot
  std::string h5_path;                // empty: no HDF5 file
  std::vector<std::string> lib_dirs;  // searched first for bare library names
  bool progress = false;              // progress lines also when standard error is no terminal
  Parallel* parallel = nullptr;  // under mpirun (see parallel/Parallel.h); null for a serial run
  // When set, a failed run's line goes here (without the program's name)
  // instead of standard error: for a driver that reports it its own way.
  std::string* failure = nullptr;
};

// Exit statuses.
constexpr int kSucceeded = 0;
constexpr int kRunFailed = 1;   // the run file or the run failed
constexpr int kUsageError = 2;  // the command line is wrong

// kSucceeded, or after one line on standard error (or in options.failure)
// kRunFailed or kUsageError;
// then no output file is left behind, complete or not. Under mpirun every
// rank runs it: the table, the reports and the output files come from rank
// 0, and a failure on any rank ends every rank with the same status after
// one line in all.
int run(const RunOptions& options);

}  // namespace host
