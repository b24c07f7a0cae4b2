// The in-process framework: named instances, each with its own services
// object; connections from a uses port to a provides port; orderly release.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/ComponentLoader.h"
#include "framework/InstanceServices.h"

namespace neo {
namespace cca {
class Component;
}
}  // namespace neo

namespace framework {

class Framework {
 public:
  Framework();
  // Releases (releaseServices) and destroys the instances still present, newest
  // first, then closes the component libraries.
  ~Framework();
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;

  ComponentLoader& loader();

  // Takes ownership of `component` in every case (on failure it is deleted),
  // gives it a services object and calls setServices. False (with a message)
  // when the name is empty or taken or the component is null.
  bool addInstance(const std::string& name, neo::cca::Component* component, std::string& error);
  // Creates an instance of a class from a loaded library, then as addInstance.
  bool createInstance(const std::string& name, const std::string& class_name, std::string& error);
  // Connects user's uses port to provider's provides port. False (with a message
  // naming instance and port) when either is missing, the uses port is connected
  // already, or the types differ.
  bool connect(const std::string& user, const std::string& uses_port, const std::string& provider,
               const std::string& provides_port, std::string& error);
  // Calls releaseServices, with the instance's own services, on the object it
  // registered for release, disconnects the uses ports connected to it, then
  // deletes it. An unknown name is ignored.
  void destroyInstance(const std::string& name);

  // Whether the services objects keep their record of every call (they all
  // keep the counts): for the present instances and those added later.
  void setRecordingCalls(bool on);

  InstanceServices* services(const std::string& name);  // null when unknown
  neo::cca::Component* component(const std::string& name);
  std::vector<std::string> instanceNames() const;  // oldest first

 private:
  struct Instance {
    std::string name;
    neo::cca::Component* component;
    std::unique_ptr<InstanceServices> services;
  };
  struct Connection {
    std::string user;
    std::string uses_port;
    std::string provider;
  };
  Instance* find(const std::string& name);

  ComponentLoader component_loader;
  std::vector<Instance> instances;
  std::vector<Connection> connections;
  bool recording_calls = true;
};

}  // namespace framework
