// Loads the decay component as a framework would, takes the port it provides
// and narrows it to DensePort across the library boundary, then evaluates f
// and the Jacobian through views of its own. Exit status 0 when all agree.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "neo/Component.h"
#include "neo/Port.h"
#include "neo/Services.h"
#include "ports/DensePort.h"
#include "ports/cca_mat.h"
#include "ports/cca_vec.h"

namespace {

class Vector : public cca_vec {
 public:
  double* get_data() override { return data; }
  int get_size() override { return size; }
  void set_size(int n) override { size = n; }
  int put_data(double* p, int n) override { return n == size ? (data = p, 0) : -1; }
  int copy_data(cca_vec*) override { return -1; }

 private:
  double* data = nullptr;
  int size = 0;
};

class Matrix : public cca_mat {
 public:
  double** get_data() override { return columns; }
  int get_size() override { return size; }
  void set_size(int n) override { size = n; }
  int put_data(double** p, int n) override { return n == size ? (columns = p, 0) : -1; }

 private:
  double** columns = nullptr;
  int size = 0;
};

// Keeps only what the component provides.
class ProvidedPorts : public neo::cca::Services {
 public:
  neo::cca::Port* getPort(const std::string&) override { return nullptr; }
  void releasePort(const std::string&) override {}
  void registerUsesPort(const std::string&, const std::string&) override {}
  void addProvidesPort(neo::cca::Port* given, const std::string& name,
                       const std::string& type) override {
    if (name == "Problem" && type == "DensePort") port = given;
  }
  void removeProvidesPort(const std::string&) override {}
  void registerForRelease(neo::cca::ComponentRelease*) override {}

  neo::cca::Port* port = nullptr;
};

int fail(const char* what) {
  std::fprintf(stderr, "check_decay: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  void* library = dlopen(DECAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return fail(dlerror());
  auto list = reinterpret_cast<const char** (*)()>(dlsym(library, "getComponentList"));
  if (list == nullptr || list()[0] == nullptr) return fail("no component list");
  if (std::string(list()[0]) != "create_Decay Decay") return fail("unexpected list entry");
  auto create = reinterpret_cast<neo::cca::Component* (*)()>(dlsym(library, "create_Decay"));
  if (create == nullptr) return fail("no factory create_Decay");

  int status = 0;
  neo::cca::Component* component = create();
  ProvidedPorts services;
  component->setServices(&services);
  DensePort* problem = dynamic_cast<DensePort*>(services.port);
  if (problem == nullptr) {
    status = fail("the provided port does not narrow to DensePort");
  } else {
    double y_data[2] = {1.0, 3.0}, ydot_data[2] = {0.0, 0.0};
    double block[4] = {0.0, 0.0, 0.0, 0.0};
    double* columns[2] = {block, block + 2};
    Vector y, ydot;
    Matrix J;
    y.set_size(2);
    ydot.set_size(2);
    J.set_size(2);
    y.put_data(y_data, 2);
    ydot.put_data(ydot_data, 2);
    J.put_data(columns, 2);
    problem->f_dense(2, 0.0, &y, &ydot, nullptr);
    problem->Dense_Jac(2, &J, nullptr, 0.0, &y, nullptr, nullptr);
    if (ydot_data[0] != -2.0 || ydot_data[1] != -6.0) status = fail("wrong f");
    if (block[0] != -2.0 || block[1] != 0.0 || block[2] != 0.0 || block[3] != -2.0) {
      status = fail("wrong Jacobian");
    }
  }
  delete component;
  dlclose(library);
  return status;
}
