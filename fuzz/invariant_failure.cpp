/*
 * Writes trace lines and the final message before an abort straight to a descriptor, bypassing
 * stdio buffers. Until keep_report_stream runs, tracing stays off.
 */
#include "invariant_failure.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace halvane_fuzz {
namespace {
int report_fd = 2;
bool tracing = false;
}  // namespace

void keep_report_stream() {
  int copy = dup(2);
  if (copy >= 0) report_fd = copy;
  tracing = std::getenv("HALVANE_FUZZ_TRACE") != nullptr;
}

void trace(const char* format, ...) {
  if (!tracing) return;
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  // vsnprintf returns the untruncated length: a 600-character message gives 600, is cut to the 510
  // characters stored, and its newline goes at index 510.
  if (length > static_cast<int>(sizeof line) - 2) length = sizeof line - 2;
  line[length++] = '\n';
  ssize_t written = write(report_fd, line, static_cast<size_t>(length));
  (void)written;
}

void invariant_broken(const std::string& what, const std::string& detail) {
  std::string line = "invariant broken: " + what + " [" + detail + "]\n";
  ssize_t written = write(report_fd, line.data(), line.size());
  (void)written;
  std::abort();
}

}  // namespace halvane_fuzz
