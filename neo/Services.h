// The framework's services object, one per component instance.
#pragma once

#include <string>

#include "neo/visibility.h"

namespace neo {
namespace cca {

class Port;
class ComponentRelease;

class NEO_API Services {
 public:
  virtual ~Services();
  // The port connected to the uses port `name`, or null; narrow it with dynamic_cast.
  virtual Port* getPort(const std::string& name) = 0;
  // Ends one use begun by getPort.
  virtual void releasePort(const std::string& name) = 0;
  virtual void registerUsesPort(const std::string& name, const std::string& type) = 0;
  virtual void addProvidesPort(Port* port, const std::string& name, const std::string& type) = 0;
  virtual void removeProvidesPort(const std::string& name) = 0;
  virtual void registerForRelease(ComponentRelease* release) = 0;
};

}  // namespace cca
}  // namespace neo
