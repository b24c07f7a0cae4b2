#include "invariant_failure.h"

#include <unistd.h>

#include <cstdlib>

namespace halvane_fuzz {
namespace {
int report_fd = 2;
}

void keep_report_stream() {
  int copy = dup(2);
  if (copy >= 0) report_fd = copy;
}

void invariant_broken(const std::string& what, const std::string& detail) {
  std::string line = "invariant broken: " + what + " [" + detail + "]\n";
  ssize_t written = write(report_fd, line.data(), line.size());
  (void)written;
  std::abort();
}

}  // namespace halvane_fuzz
