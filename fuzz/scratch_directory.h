// A private temporary directory for the files a fuzz target lets the code
// under test create, so that arbitrary inputs never name a path outside it.
#pragma once

#include <string>

namespace halvane_fuzz {

// A directory inside the scratch directory: opening it as a file fails.
constexpr const char* scratch_subdirectory_name = "directory";

// Made on first use (mkdtemp under $TMPDIR, or /tmp), removed at exit.
const std::string& scratch_directory();
// Removes the files created in it since the last call.
void clear_scratch_directory();

}  // namespace halvane_fuzz
