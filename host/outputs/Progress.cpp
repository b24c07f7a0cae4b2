#include "host/outputs/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/messages.h"

namespace host {

Progress::Progress(int count, bool lines_asked, std::chrono::milliseconds line_interval)
    : outputs(count),
      terminal(isatty(STDERR_FILENO) == 1),
      lines(lines_asked && !terminal),
      interval(line_interval),
      start(std::chrono::steady_clock::now()),
      last_line(start) {}

Progress Progress::for_cells(long cells, long share, int ranks, bool lines,
                             std::chrono::milliseconds interval) {
  Progress progress(0, lines, interval);
  progress.cells = cells;
  progress.share = share;
  progress.ranks = ranks;
  return progress;
}

Progress::Progress(Progress&& other) noexcept
    : outputs(other.outputs),
      cells(other.cells),
      share(other.share),
      ranks(other.ranks),
      terminal(other.terminal),
      lines(other.lines),
      interval(other.interval),
      shown(other.shown),
      start(other.start),
      last_line(other.last_line) {
  other.shown = false;
}

Progress::~Progress() { clear(); }

Progress::Show Progress::due() {
  const auto now = std::chrono::steady_clock::now();
  if (lines) {
    if (now - last_line < interval) return Show::Nothing;
    last_line = now;
    return Show::Line;
  }
  if (!terminal) return Show::Nothing;
  if (!shown && now - start < std::chrono::milliseconds(500)) return Show::Nothing;
  return Show::InPlace;
}

double Progress::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Progress::update(int done, double t) {
  const Show show = due();
  if (show == Show::Line) {
    std::fprintf(stderr, messages::kProgressLine, messages::kProgram, done, outputs, t, seconds());
  } else if (show == Show::InPlace) {
    std::fprintf(stderr, messages::kProgress, messages::kProgram, done, outputs, t);
    std::fputs("\033[K", stderr);  // the rest of a longer earlier line
    shown = true;
  }
  std::fflush(stderr);
}

void Progress::update_cells(long done) {
  const Show show = due();
  if (show == Show::Nothing) return;
  // Over ranks the writing rank knows its own share only, and says so.
  std::string text = ranks > 1 ? format(messages::kCellsOnRanks, done, share, cells, ranks)
                               : format(messages::kCells, done, cells);
  if (show == Show::Line) {
    std::fprintf(stderr, messages::kCellsProgressLine, messages::kProgram, text.c_str(),
                 seconds());
  } else {
    std::fprintf(stderr, messages::kCellsProgress, messages::kProgram, text.c_str(), seconds());
    std::fputs("\033[K", stderr);
    shown = true;
  }
  std::fflush(stderr);
}

void Progress::clear() {
  if (!shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown = false;
}

}  // namespace host
