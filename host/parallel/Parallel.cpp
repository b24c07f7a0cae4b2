#include "host/parallel/Parallel.h"

namespace host {

Parallel::~Parallel() = default;

}  // namespace host
