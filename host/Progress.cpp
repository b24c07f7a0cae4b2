#include "host/Progress.h"

#include <unistd.h>

#include <cstdio>

#include "host/messages.h"

namespace host {

Progress::Progress(int count)
    : outputs(count),
      terminal(isatty(STDERR_FILENO) == 1),
      start(std::chrono::steady_clock::now()) {}

Progress::~Progress() { clear(); }

void Progress::update(int done, double t) {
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
