// The services object of one component instance in the in-process framework:
// its uses and provides ports, the connections of its uses ports, and a record
// of every getPort and releasePort, so that tests can check they pair up.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "neo/Services.h"

namespace framework {

class InstanceServices : public neo::cca::Services {
 public:
  explicit InstanceServices(std::string instance_name);
  ~InstanceServices() override;
  InstanceServices(const InstanceServices&) = delete;
  InstanceServices& operator=(const InstanceServices&) = delete;

  // neo::cca::Services
  // Null, with one line on standard error naming instance and port, when the
  // uses port is not registered or nothing is connected to it; a null result
  // starts no use.
  neo::cca::Port* getPort(const std::string& name) override;
  // With no use outstanding: recorded in errors() and one line on standard error.
  void releasePort(const std::string& name) override;
  void registerUsesPort(const std::string& name, const std::string& type) override;
  void addProvidesPort(neo::cca::Port* port, const std::string& name,
                       const std::string& type) override;
  void removeProvidesPort(const std::string& name) override;
  void registerForRelease(neo::cca::ComponentRelease* release) override;

  // Connects the uses port `uses_name` of this instance to a provided port. The
  // connection may be made before the component registers the uses port; getPort
  // hands it out only once both exist. Replaces an earlier connection; a null
  // provider disconnects.
  void connect(const std::string& uses_name, neo::cca::Port* provider);
  void disconnect(const std::string& uses_name);

  const std::string& instanceName() const;
  bool hasUsesPort(const std::string& name) const;
  std::string usesPortType(const std::string& name) const;  // "" when not registered
  bool isConnected(const std::string& uses_name) const;
  // The provided port `name`, or null when not provided (now).
  neo::cca::Port* providedPort(const std::string& name) const;
  std::string providedPortType(const std::string& name) const;  // "" when not provided
  neo::cca::ComponentRelease* releaseTarget() const;

  // The record: calls of getPort and releasePort per port name (registered or
  // not), uses still outstanding, and errors such as a releasePort with no use
  // outstanding.
  int getPortCalls(const std::string& name) const;
  int releasePortCalls(const std::string& name) const;
  int outstandingUses(const std::string& name) const;
  int totalOutstandingUses() const;
  const std::vector<std::string>& errors() const;
  // Every neo::cca::Services call made on this object, in order, one entry each:
  // "getPort <name>", "releasePort <name>", "registerUsesPort <name> <type>",
  // "addProvidesPort <name> <type>", "removeProvidesPort <name>", "registerForRelease".
  const std::vector<std::string>& calls() const;
  // The call record grows with every call; a long run that only needs the
  // counts switches it off. On by default.
  void setRecordingCalls(bool on);
  bool recordingCalls() const;

 private:
  struct UseRecord {
    int get_calls = 0;
    int release_calls = 0;
    int outstanding = 0;
  };
  struct ProvidesPort {
    neo::cca::Port* port = nullptr;
    std::string type;
  };
  void recordError(std::string line);
  void recordCall(std::string entry);

  std::string instance;
  std::map<std::string, std::string> uses;  // uses port name -> type
  std::map<std::string, neo::cca::Port*> connections;
  std::map<std::string, ProvidesPort> provides;
  std::map<std::string, UseRecord> records;
  neo::cca::ComponentRelease* release = nullptr;
  std::vector<std::string> error_log;
  std::vector<std::string> call_log;
  bool recording_calls = true;
};

}  // namespace framework
