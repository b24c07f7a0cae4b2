// Base of every port a component provides or uses.
#pragma once

#include "neo/visibility.h"

namespace neo {
namespace cca {

class NEO_API Port {
 public:
  virtual ~Port();
};

}  // namespace cca
}  // namespace neo
