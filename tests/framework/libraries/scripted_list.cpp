// A component library whose getComponentList returns what the test wrote into
// scripted_entries (or null when scripted_null_list is set), so that one
// library shows every kind of faulty list. It exports one factory,
// create_Scripted.
#include "libraries/library_export.h"
#include "neo/Component.h"

namespace {
class Scripted : public neo::cca::Component {
 public:
  void setServices(neo::cca::Services*) override {}
};
}  // namespace

extern "C" {
__attribute__((visibility("default"))) const char* scripted_entries[8] = {nullptr};
__attribute__((visibility("default"))) int scripted_null_list = 0;
}

LIBRARY_EXPORT neo::cca::Component* create_Scripted() { return new Scripted; }

LIBRARY_EXPORT const char** getComponentList() {
  return scripted_null_list ? nullptr : scripted_entries;
}
