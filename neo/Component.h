// A component: the framework hands it its services object after creating it.
#pragma once

#include "neo/visibility.h"

namespace neo {
namespace cca {

class Services;

class NEO_API Component {
 public:
  virtual ~Component();
  virtual void setServices(Services* services) = 0;
};

}  // namespace cca
}  // namespace neo
