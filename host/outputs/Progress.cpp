#include "host/outputs/Progress.h"

#include <unistd.h>

#include <cstdio>

#include "host/messages.h"

namespace host {

Progress::Progress(int count, bool lines_asked, std::chrono::milliseconds line_interval)
    : outputs(count),
      terminal(isatty(STDERR_FILENO) == 1),
      lines(lines_asked && !terminal),
      interval(line_interval),
      start(std::chrono::steady_clock::now()),
      last_line(start) {}

Progress::~Progress() { clear(); }

void Progress::update(int done, double t) {
  if (lines) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_line < interval) return;
    last_line = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    std::fprintf(stderr, messages::kProgressLine, messages::kProgram, done, outputs, t, seconds);
    std::fflush(stderr);
    return;
  }
  if (!terminal) return;
  if (!shown && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) return;
  std::fprintf(stderr, messages::kProgress, messages::kProgram, done, outputs, t);
  std::fputs("\033[K", stderr);  // the rest of a longer earlier line
  std::fflush(stderr);
  shown = true;
}

void Progress::clear() {
  if (!shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown = false;
}

}  // namespace host
