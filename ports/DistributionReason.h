// A problem that can say why it cannot be spread over a number of ranks,
// besides its DistributedProblemPort: the same object, reached by narrowing
// the "ProblemSetup" port. A driver that finds it calls distribute_saying_why
// in place of distribute and reports the reason in its own line; one that
// does not calls distribute as before.
#pragma once

#include <string>

#include "neo/visibility.h"

class NEO_API DistributionReason {
 public:
  virtual ~DistributionReason();
  // As DistributedProblemPort::distribute, but silent: 0; -1 when the problem
  // cannot run over that many ranks, with `why` one line saying so (no line
  // end), or empty when it has no more to say.
  virtual int distribute_saying_why(long comm, int rank, int size, std::string& why) = 0;
};
