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
  // An ensemble's: `cells` in all, `share` of them this rank's, over `ranks`
  // ranks; the rank that writes counts only its own share as it goes.
  static Progress for_cells(long cells, long share, int ranks, bool lines,
                            std::chrono::milliseconds interval = kLineInterval);
  ~Progress();  // clears the line
  Progress(Progress&& other) noexcept;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  Progress& operator=(Progress&&) = delete;
  void update(int done, double t);
  // An ensemble's: `done` of this rank's cells integrated.
  void update_cells(long done);
  void clear();

 private:
  // Whether to write now, and how: a line of its own, or the terminal's line.
  enum class Show { Nothing, Line, InPlace };
  Show due();
  double seconds() const;

  int outputs;
  long cells = 0, share = 0;
  int ranks = 1;
  bool terminal;
  bool lines;
  std::chrono::milliseconds interval;
  bool shown = false;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_line;
};

}  // namespace host
