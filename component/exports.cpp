// The factory, the component list and the time offset.
#include "component/exports.h"

#include "component/Halvane.h"

double start_time = 0.0;

neo::cca::Component* create_Halvane() { return new Halvane(); }

const char** getComponentList() {
  static const char* list[2];
  // Written on every call, so that a caller who scribbled over the array
  // still gets the true list back.
  list[0] = "create_Halvane Halvane";
  list[1] = nullptr;
  return list;
}
