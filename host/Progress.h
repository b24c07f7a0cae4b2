// A progress line on standard error for long runs. On a terminal it is one
// line rewritten in place, shown once a run has taken more than half a second,
// so that short runs stay clean. Elsewhere (a log file) nothing is shown,
// unless asked for: then a line of its own every few seconds.
#pragma once

#include <chrono>

namespace host {

class Progress {
 public:
  // lines: also when standard error is not a terminal.
  Progress(int outputs, bool lines);
  ~Progress();  // clears the line
  void update(int done, double t);
  void clear();

 private:
  int outputs;
  bool terminal;
  bool lines;
  bool shown = false;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_line;
};

}  // namespace host
