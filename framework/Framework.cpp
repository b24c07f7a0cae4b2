// Instances, connections and teardown of the in-process framework.
#include "framework/Framework.h"

#include <algorithm>

#include "framework/FrameworkMessages.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"

namespace framework {

Framework::Framework() = default;

Framework::~Framework() {
  while (!instances.empty()) destroyInstance(instances.back().name);
}

ComponentLoader& Framework::loader() { return component_loader; }

bool Framework::addInstance(const std::string& name, neo::cca::Component* component,
                            std::string& error) {
  if (name.empty()) {
    error = messages::kEmptyInstanceName;
  } else if (component == nullptr) {
    error = formatMessage(messages::kNullComponent, name.c_str());
  } else if (find(name) != nullptr) {
    error = formatMessage(messages::kInstanceExists, name.c_str());
  } else {
    instances.push_back(Instance{name, component, std::make_unique<InstanceServices>(name)});
    instances.back().services->setRecordingCalls(recording_calls);
    component->setServices(instances.back().services.get());
    return true;
  }
  delete component;
  return false;
}

void Framework::setRecordingCalls(bool on) {
  recording_calls = on;
  for (Instance& instance : instances) instance.services->setRecordingCalls(on);
}

bool Framework::createInstance(const std::string& name, const std::string& class_name,
                               std::string& error) {
  if (!name.empty() && find(name) != nullptr) {  // before the factory runs
    error = formatMessage(messages::kInstanceExists, name.c_str());
    return false;
  }
  neo::cca::Component* component = component_loader.create(class_name, error);
  if (component == nullptr) return false;
  return addInstance(name, component, error);
}

bool Framework::connect(const std::string& user, const std::string& uses_port,
                        const std::string& provider, const std::string& provides_port,
                        std::string& error) {
  Instance* using_instance = find(user);
  if (using_instance == nullptr) {
    error = formatMessage(messages::kNoSuchInstance, user.c_str());
    return false;
  }
  Instance* providing_instance = find(provider);
  if (providing_instance == nullptr) {
    error = formatMessage(messages::kNoSuchInstance, provider.c_str());
    return false;
  }
  InstanceServices& uses = *using_instance->services;
  InstanceServices& provides = *providing_instance->services;
  if (!uses.hasUsesPort(uses_port)) {
    error = formatMessage(messages::kNoSuchUsesPort, user.c_str(), uses_port.c_str());
    return false;
  }
  neo::cca::Port* port = provides.providedPort(provides_port);
  if (port == nullptr) {
    error = formatMessage(messages::kNotProvided, provider.c_str(), provides_port.c_str());
    return false;
  }
  if (uses.isConnected(uses_port)) {
    error = formatMessage(messages::kAlreadyConnected, uses_port.c_str(), user.c_str());
    return false;
  }
  const std::string uses_type = uses.usesPortType(uses_port);
  const std::string provides_type = provides.providedPortType(provides_port);
  if (uses_type != provides_type) {
    error =
        formatMessage(messages::kTypeMismatch, uses_port.c_str(), user.c_str(), uses_type.c_str(),
                      provides_port.c_str(), provider.c_str(), provides_type.c_str());
    return false;
  }
  uses.connect(uses_port, port);
  connections.push_back(Connection{user, uses_port, provider});
  return true;
}

void Framework::destroyInstance(const std::string& name) {
  Instance* instance = find(name);
  if (instance == nullptr) return;
  InstanceServices* own_services = instance->services.get();
  if (neo::cca::ComponentRelease* release = own_services->releaseTarget()) {
    release->releaseServices(own_services);
  }
  // No uses port may keep pointing into the component about to be deleted.
  for (const Connection& connection : connections) {
    if (connection.provider != name) continue;
    if (Instance* user = find(connection.user)) user->services->disconnect(connection.uses_port);
  }
  connections.erase(std::remove_if(connections.begin(), connections.end(),
                                   [&name](const Connection& connection) {
                                     return connection.user == name || connection.provider == name;
                                   }),
                    connections.end());
  delete instance->component;
  instance->component = nullptr;
  instances.erase(instances.begin() + (instance - instances.data()));
}

InstanceServices* Framework::services(const std::string& name) {
  Instance* instance = find(name);
  return instance ? instance->services.get() : nullptr;
}

neo::cca::Component* Framework::component(const std::string& name) {
  Instance* instance = find(name);
  return instance ? instance->component : nullptr;
}

std::vector<std::string> Framework::instanceNames() const {
  std::vector<std::string> names;
  for (const Instance& instance : instances) names.push_back(instance.name);
  return names;
}

Framework::Instance* Framework::find(const std::string& name) {
  for (Instance& instance : instances) {
    if (instance.name == name) return &instance;
  }
  return nullptr;
}

}  // namespace framework
