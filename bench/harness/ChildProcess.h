// One side run in a child process of its own: the bench executable runs
// itself again with the child arguments; the child writes its observations
// and its peak resident set size (VmHWM) to file descriptor 3.
#pragma once

#include <string>
#include <vector>

#include "harness/Integration.h"

namespace bench {

struct ChildRun {
  long peak_kib = -1;  // -1 when the child failed (error says why)
  Integration observed;
  std::string error;
};

ChildRun run_child_process(const std::vector<std::string>& arguments);

// Runs `argv` (argv[0] searched in PATH unless it holds a slash) with the
// child's file descriptor `capture_fd` on a pipe, reads all it writes there
// and waits for it. False, with `error`, when it could not be started or
// waited for; otherwise `status` is what waitpid gave.
bool run_capturing(std::vector<std::string> argv, int capture_fd, std::string& output, int& status,
                   std::string& error);

// In the child: writes what the parent reads back.
void write_child_report(const Integration& observed);

}  // namespace bench
