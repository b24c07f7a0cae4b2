// What a driver does before its first time step: load the solver and the
// problem components, connect them through the in-process framework, and
// narrow the solver's "ODESolver" port to the batch port.
#pragma once

#include <string>

#include "framework/Framework.h"
#include "ports/CvodeBatchPort.h"
#include "ports/CvodePort.h"
#include "ports/ProblemSetupPort.h"

namespace flow1d {

class Assembly {
 public:
  // Loads libhalvane.so and libhydrogen.so from lib_dir. On failure the ports
  // stay null and error() says why.
  explicit Assembly(const std::string& lib_dir);
  ~Assembly();
  Assembly(const Assembly&) = delete;
  Assembly& operator=(const Assembly&) = delete;

  CvodePort* solver() { return solver_; }        // for its store (get_PropObj)
  CvodeBatchPort* batch() { return batch_; }     // the same object, narrowed
  ProblemSetupPort* problem() { return problem_; }  // N, entries, initial states
  const std::string& error() const { return error_; }

 private:
  framework::Framework fw_;
  CvodePort* solver_ = nullptr;
  CvodeBatchPort* batch_ = nullptr;
  ProblemSetupPort* problem_ = nullptr;
  std::string error_;
};

}  // namespace flow1d
