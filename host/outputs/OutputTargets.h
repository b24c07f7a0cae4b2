// The output files a command line names, checked before anything runs: none
// may be the run file or another output, by the file itself and not only by
// its name (a second name, a link, "./" in front), since the later rename
// would replace the run file or one output with the other; nor the regular
// file standard output writes, named as itself.
#pragma once

#include <string>
#include <vector>

namespace host {

struct OutputTarget {
  const char* option;  // "--csv"
  std::string path;    // empty: not asked for
};

// False, with a message naming the option, the file and what it clashes with.
bool check_output_targets(const std::string& run_file, const std::vector<OutputTarget>& outputs,
                          std::string& error);

}  // namespace host
