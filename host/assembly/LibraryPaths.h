// Where the component libraries a run file names are opened from.
#pragma once

#include <string>
#include <vector>

namespace host {

// Where a library named in a run file is opened from: a name with a slash
// relative to the run file's directory (unless absolute); a bare name from the
// first of the directories that holds it, else as given (the loader's own
// search).
std::string resolve_library(const std::string& name, const std::string& run_file_directory,
                            const std::vector<std::string>& directories);

// The directories for bare names: --lib-dir, then $HALVANE_LIB_DIR (a
// colon-separated list), then lib/ beside the executable's bin/ (and the
// install's library directory there, when it has another name: lib64, ...).
std::vector<std::string> library_directories(const std::vector<std::string>& from_options);

// Where the documents (properties.md, mpi.md, ...) are: share/doc/halvane
// beside the executable's bin/ in an install, else the source tree's docs/
// for a host run from its build tree.
std::string documentation_directory();

}  // namespace host
