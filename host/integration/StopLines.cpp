#include "host/integration/StopLines.h"

#include "ports/CvodeRootPort.h"

namespace host {

void print_root(FILE* out, CvodePort* solver, double t) {
  std::fprintf(out, messages::kRootFound, t);
  int* found = nullptr;
  int length = 0;
  if (CvodeRootPort* roots = dynamic_cast<CvodeRootPort*>(solver)) {
    roots->get_root_info(found, length);
  }
  for (int i = 0; i < length; ++i) {
    if (found[i] > 0) std::fprintf(out, messages::kRootRising, i + 1);
    if (found[i] < 0) std::fprintf(out, messages::kRootFalling, i + 1);
  }
  std::fputc('\n', out);
  std::fflush(out);
}

void print_stop_time(FILE* out, double t) {
  std::fprintf(out, messages::kStopTimeReached, t);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace host
