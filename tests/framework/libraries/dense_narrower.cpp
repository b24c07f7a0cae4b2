// A library that only narrows ports it is handed, as a user of a port in a
// separate component library does. It has no component list.
#include "libraries/library_export.h"
#include "ports/DensePort.h"

LIBRARY_EXPORT DensePort* narrow_to_dense(neo::cca::Port* port) {
  return dynamic_cast<DensePort*>(port);
}
