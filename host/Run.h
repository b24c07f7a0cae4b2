// One run of the host: read the run file, assemble the components in the
// in-process framework, configure the solver, integrate to every output time,
// report, and tear everything down again.
#pragma once

#include <string>
#include <vector>

namespace host {

class Parallel;

struct RunOptions {
  std::string run_file;
  std::string csv_path;               // empty: no CSV file
  std::string plot_path;              // empty: no plot
  std::vector<std::string> lib_dirs;  // searched first for bare library names
  Parallel* parallel = nullptr;       // under mpirun (see Parallel.h); null for a serial run
};

// 0 on success. On failure 1, after one line on standard error; no output
// file is left behind, complete or not. Under mpirun every rank runs it: the
// table, the reports and the output files come from rank 0, and a failure
// on any rank ends every rank with status 1 after one line in all.
int run(const RunOptions& options);

// Where a library named in a run file is opened from: a name with a slash
// relative to the run file's directory (unless absolute); a bare name from the
// first of the directories that holds it, else as given (the loader's own
// search).
std::string resolve_library(const std::string& name, const std::string& run_file_directory,
                            const std::vector<std::string>& directories);

// The directories for bare names: --lib-dir, then $HALVANE_LIB_DIR (a
// colon-separated list), then lib/ beside the executable's bin/.
std::vector<std::string> library_directories(const std::vector<std::string>& from_options);

}  // namespace host
