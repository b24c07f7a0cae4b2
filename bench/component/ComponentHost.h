// The component side's framework: the solver loaded from libhalvane.so as a
// framework loads it, a problem component, and a driver whose "ODESolver"
// uses port is connected to the solver, so that every call goes through the
// ports exactly as in an assembled application.
#pragma once

#include <string>

#include "framework/Framework.h"
#include "models/SolverOptions.h"

class CvodePort;
namespace neo {
namespace cca {
class Component;
}
}  // namespace neo

namespace bench {

class ComponentHost {
 public:
  // Takes ownership of `problem`, which provides the port for `kind`.
  ComponentHost(neo::cca::Component* problem, LinearSolver kind);
  ~ComponentHost();
  ComponentHost(const ComponentHost&) = delete;
  ComponentHost& operator=(const ComponentHost&) = delete;

  bool ok() const { return solver_port != nullptr; }
  const std::string& error() const { return failure; }
  CvodePort* solver() const { return solver_port; }

 private:
#if HALVANE_BENCH_HAVE_FRAMEWORK
  // For KLU: asks the solver for its sparse port, which it declares on request.
  bool declare_sparse_port(LinearSolver kind);
  framework::Framework fw;
#endif
  CvodePort* solver_port = nullptr;
  std::string failure;
};

// Where libhalvane.so is: HALVANE_LIBRARY in the environment, else the build's.
std::string component_library_path();

}  // namespace bench
