// Called by the framework, before destruction, on the object registered for release.
#pragma once

#include "neo/visibility.h"

namespace neo {
namespace cca {

class Services;

class NEO_API ComponentRelease {
 public:
  virtual ~ComponentRelease();
  virtual void releaseServices(Services* services) = 0;
};

}  // namespace cca
}  // namespace neo
