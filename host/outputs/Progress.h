// A progress line on standard error for long runs. On a terminal it is one
// line rewritten in place, shown once a run has taken more than half a second,
// so that short runs stay clean. Elsewhere (a log file) nothing is shown,
// unless asked for: then a line of its own every few seconds.
#pragma once

#include <chrono>

namespace host {

class Progress {
 public:
  static constexpr std::chrono::milliseconds kLineInterval{5000};

  // lines: also when standard error is not a terminal, a line at most every interval.
  Progress(int outputs, bool lines, std::chrono::milliseconds interval = kLineInterval);
  ~Progress();  // clears the line
  void update(int done, double t);
  void clear();

 private:
  int outputs;
  bool terminal;
  bool lines;
  std::chrono::milliseconds interval;
  bool shown = false;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_line;
};

}  // namespace host
