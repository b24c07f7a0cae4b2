// The recording services object of one instance.
#include "framework/InstanceServices.h"

#include <cstdio>
#include <utility>

#include "framework/FrameworkMessages.h"

namespace framework {

namespace {
void writeErrorLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}
}  // namespace

InstanceServices::InstanceServices(std::string instance_name)
    : instance(std::move(instance_name)) {}

InstanceServices::~InstanceServices() = default;

neo::cca::Port* InstanceServices::getPort(const std::string& name) {
  if (recording_calls) recordCall("getPort " + name);
  UseRecord& record = records[name];
  ++record.get_calls;
  if (uses.count(name) == 0) {
    writeErrorLine(formatMessage(messages::kNoSuchUsesPort, instance.c_str(), name.c_str()));
    return nullptr;
  }
  auto connection = connections.find(name);
  if (connection == connections.end()) {
    writeErrorLine(formatMessage(messages::kUsesPortNotConnected, name.c_str(), instance.c_str()));
    return nullptr;
  }
  ++record.outstanding;
  return connection->second;
}

void InstanceServices::releasePort(const std::string& name) {
  if (recording_calls) recordCall("releasePort " + name);
  UseRecord& record = records[name];
  ++record.release_calls;
  if (record.outstanding == 0) {
    std::string line = formatMessage(messages::kReleaseWithoutUse, instance.c_str(), name.c_str());
    writeErrorLine(line);
    recordError(std::move(line));
    return;
  }
  --record.outstanding;
}

void InstanceServices::registerUsesPort(const std::string& name, const std::string& type) {
  if (recording_calls) recordCall("registerUsesPort " + name + " " + type);
  auto known = uses.find(name);
  if (known == uses.end()) {
    uses.emplace(name, type);
  } else if (known->second != type) {
    // Keep the first type: a connection may already rely on it.
    recordError(formatMessage(messages::kUsesPortTypeChanged, instance.c_str(), name.c_str(),
                              type.c_str(), known->second.c_str()));
  }
}

void InstanceServices::addProvidesPort(neo::cca::Port* port, const std::string& name,
                                       const std::string& type) {
  if (recording_calls) recordCall("addProvidesPort " + name + " " + type);
  if (port == nullptr) {
    recordError(formatMessage(messages::kNullProvidesPort, instance.c_str(), name.c_str()));
    return;
  }
  auto known = provides.find(name);
  if (known == provides.end()) {
    provides.emplace(name, ProvidesPort{port, type});
  } else if (known->second.port != port || known->second.type != type) {
    recordError(formatMessage(messages::kProvidesPortTaken, instance.c_str(), name.c_str()));
  }
}

void InstanceServices::removeProvidesPort(const std::string& name) {
  if (recording_calls) recordCall("removeProvidesPort " + name);
  if (provides.erase(name) == 0) {
    recordError(formatMessage(messages::kNoSuchProvidesPort, instance.c_str(), name.c_str()));
  }
}

void InstanceServices::registerForRelease(neo::cca::ComponentRelease* target) {
  if (recording_calls) recordCall("registerForRelease");
  release = target;
}

void InstanceServices::connect(const std::string& uses_name, neo::cca::Port* provider) {
  if (provider == nullptr) {
    disconnect(uses_name);
    return;
  }
  connections[uses_name] = provider;
}

void InstanceServices::disconnect(const std::string& uses_name) { connections.erase(uses_name); }

const std::string& InstanceServices::instanceName() const { return instance; }

bool InstanceServices::hasUsesPort(const std::string& name) const { return uses.count(name) != 0; }

std::string InstanceServices::usesPortType(const std::string& name) const {
  auto known = uses.find(name);
  return known == uses.end() ? std::string() : known->second;
}

bool InstanceServices::isConnected(const std::string& uses_name) const {
  return connections.count(uses_name) != 0;
}

neo::cca::Port* InstanceServices::providedPort(const std::string& name) const {
  auto known = provides.find(name);
  return known == provides.end() ? nullptr : known->second.port;
}

std::string InstanceServices::providedPortType(const std::string& name) const {
  auto known = provides.find(name);
  return known == provides.end() ? std::string() : known->second.type;
}

neo::cca::ComponentRelease* InstanceServices::releaseTarget() const { return release; }

int InstanceServices::getPortCalls(const std::string& name) const {
  auto known = records.find(name);
  return known == records.end() ? 0 : known->second.get_calls;
}

int InstanceServices::releasePortCalls(const std::string& name) const {
  auto known = records.find(name);
  return known == records.end() ? 0 : known->second.release_calls;
}

int InstanceServices::outstandingUses(const std::string& name) const {
  auto known = records.find(name);
  return known == records.end() ? 0 : known->second.outstanding;
}

int InstanceServices::totalOutstandingUses() const {
  int total = 0;
  for (const auto& entry : records) total += entry.second.outstanding;
  return total;
}

const std::vector<std::string>& InstanceServices::errors() const { return error_log; }

const std::vector<std::string>& InstanceServices::calls() const { return call_log; }

void InstanceServices::setRecordingCalls(bool on) { recording_calls = on; }

bool InstanceServices::recordingCalls() const { return recording_calls; }

void InstanceServices::recordError(std::string line) { error_log.push_back(std::move(line)); }

void InstanceServices::recordCall(std::string entry) { call_log.push_back(std::move(entry)); }

}  // namespace framework
