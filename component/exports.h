// The entry points the framework's loader looks up in libhalvane.so.
#pragma once

#include "bridge/start_time.h"
#include "component/export.h"

namespace neo {
namespace cca {
class Component;
}
}  // namespace neo

// A new component; ownership passes to the caller.
extern "C" HALVANE_EXPORT neo::cca::Component* create_Halvane();
// The classes this library offers, each as "<factory> <class>", ended by null.
extern "C" HALVANE_EXPORT const char** getComponentList();
