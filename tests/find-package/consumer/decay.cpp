// Exponential decay, dy/dt = -k y with k = 2, as a problem component written
// outside Halvane: it provides a DensePort "Problem" with its own Jacobian.
#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/DensePort.h"

#define DECAY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const double k = 2.0;

class Decay : public virtual neo::cca::Component, public virtual DensePort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(this, "Problem", "DensePort");
  }
  void f_dense(int N, double, cca_vec* y, cca_vec* ydot, void*) override {
    const double* in = y->get_data();
    double* out = ydot->get_data();
    for (int i = 0; i < N; ++i) out[i] = -k * in[i];
  }
  void Dense_Jac(int N, cca_mat* J, void*, double, cca_vec*, cca_vec*, void*) override {
    double** columns = J->get_data();
    for (int i = 0; i < N; ++i) columns[i][i] = -k;
  }
};

}  // namespace

DECAY_EXPORT neo::cca::Component* create_Decay() { return new Decay; }

DECAY_EXPORT const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_Decay Decay";
  list[1] = nullptr;
  return list;
}
