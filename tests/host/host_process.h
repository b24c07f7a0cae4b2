// Runs halvane-host as its own process, as a user would, and hands back what
// it wrote on each stream and its exit status. Also a private scratch
// directory per test, removed with everything in it.
#pragma once

#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace host_test {

struct HostRun {
  int status = -1;  // exit status; 128 + n when killed by signal n
  std::string out;
  std::string err;
};

// Runs the host with `arguments` in `directory`. `environment` entries
// ("NAME=value") are added to the test's own environment. A nonzero
// `address_space_bytes` caps the host's address space (see
// support/address_space_limit.h).
HostRun run_host(const std::vector<std::string>& arguments, const std::string& directory,
                 const std::vector<std::string>& environment = {},
                 unsigned long address_space_bytes = 0);

// The shared scratch directory, with files written, read and listed by name.
class ScratchDirectory : public ::ScratchDirectory {
 public:
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  // The names in the directory, sorted.
  std::vector<std::string> names() const;
};

}  // namespace host_test
