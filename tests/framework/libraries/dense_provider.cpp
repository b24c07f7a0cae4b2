// A component library whose one class provides a DensePort "Dense". Its
// f_dense counts calls in the int that f_data points to.
#include "libraries/library_export.h"
#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/DensePort.h"

namespace {

class DenseProvider : public virtual neo::cca::Component, public virtual DensePort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(this, "Dense", "DensePort");
  }
  void f_dense(int, double, cca_vec*, cca_vec*, void* f_data) override {
    ++*static_cast<int*>(f_data);
  }
  void Dense_Jac(int, cca_mat*, void*, double, cca_vec*, cca_vec*, void*) override {}
};

}  // namespace

LIBRARY_EXPORT neo::cca::Component* create_DenseProvider() { return new DenseProvider; }

LIBRARY_EXPORT const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_DenseProvider DenseProvider";
  list[1] = nullptr;
  return list;
}
