// A progress line on standard error for long runs, shown only on a terminal
// and only once a run has taken more than half a second, so that short runs
// and redirected output stay clean.
#pragma once

#include <chrono>

namespace host {

class Progress {
 public:
  explicit Progress(int outputs);
  ~Progress();  // clears the line
  void update(int done, double t);
  void clear();

 private:
  int outputs;
  bool terminal;
  bool shown = false;
  std::chrono::steady_clock::time_point start;
};

}  // namespace host
