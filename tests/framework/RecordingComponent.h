// A component for the framework tests: registers the ports it is told to and
// writes what the framework does to it (setServices, releaseServices, deletion)
// into a shared journal, so that tests can check the order across instances.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Services.h"
#include "ports/DensePort.h"

struct PortDeclaration {
  std::string name;
  std::string type;
};

struct ComponentPlan {
  bool register_for_release = true;
  std::vector<PortDeclaration> uses;
  std::vector<PortDeclaration> provides;  // each provided as this component's DensePort
};

class RecordingComponent : public virtual neo::cca::Component,
                           public virtual neo::cca::ComponentRelease,
                           public virtual DensePort {
 public:
  RecordingComponent(std::string name, std::vector<std::string>& journal, ComponentPlan plan = {})
      : name(std::move(name)), journal(journal), plan(std::move(plan)) {}
  ~RecordingComponent() override { journal.push_back("delete " + name); }

  void setServices(neo::cca::Services* given) override {
    journal.push_back("setServices " + name);
    services = given;
    if (plan.register_for_release) given->registerForRelease(this);
    for (const PortDeclaration& port : plan.uses) given->registerUsesPort(port.name, port.type);
    for (const PortDeclaration& port : plan.provides) {
      given->addProvidesPort(this, port.name, port.type);
    }
  }
  void releaseServices(neo::cca::Services* given) override {
    journal.push_back("releaseServices " + name + (given == services ? " own" : " foreign"));
  }
  void f_dense(int, double, cca_vec*, cca_vec*, void*) override {}
  void Dense_Jac(int, cca_mat*, void*, double, cca_vec*, cca_vec*, void*) override {}

  neo::cca::Services* services = nullptr;  // as given to setServices

 private:
  std::string name;
  std::vector<std::string>& journal;
  ComponentPlan plan;
};
