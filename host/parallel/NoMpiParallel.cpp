// A host built without MPI: every run is serial.
#include "host/parallel/Parallel.h"

namespace host {

std::unique_ptr<Parallel> start_parallel(int&, char**&) { return nullptr; }

std::unique_ptr<Parallel> join_parallel() { return nullptr; }

}  // namespace host
