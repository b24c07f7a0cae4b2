// The components of a run in the in-process framework: the host's own
// instance, the libraries, instances and connections the run file names, the
// solver and problem ports the host holds, and under mpirun the state joined
// to the ranks. Torn down in order: the solver freed, the host's ports
// released, then the instances.
#pragma once

#include <string>
#include <vector>

#include "framework/Framework.h"
#include "host/Run.h"
#include "host/assembly/HostDriver.h"
#include "host/parallel/Parallel.h"
#include "host/runfile/RunPlan.h"
#include "ports/CvodePort.h"
#include "ports/ProblemSetupPort.h"

namespace host {

class Assembly {
 public:
  Assembly(const RunPlan& plan, const RunOptions& options)
      : plan(plan), options(options), parallel_(options.parallel) {}
  ~Assembly() { teardown(); }
  Assembly(const Assembly&) = delete;
  Assembly& operator=(const Assembly&) = delete;

  // False, with a message pointing into the run file where it can.
  bool assemble(std::string& error);
  void teardown();

  framework::Framework& framework() { return framework_; }
  const std::string& solver_instance() const { return solver_instance_; }
  CvodePort* solver() const { return solver_; }
  ProblemSetupPort* problem() const { return problem_; }  // null: not connected
  Parallel* parallel() const { return parallel_; }        // null for a serial run
  // The state spread over the ranks (not for an ensemble, whose cells are
  // each integrated whole on one rank).
  bool distributed() const { return distributed_; }
  // The parameters of [sensitivity], in the solver's order; empty without.
  const std::vector<std::string>& sensitivity_names() const { return sensitivity_names_; }
  // Set once the solver holds a setup, so that teardown frees it.
  bool solver_set_up = false;

 private:
  const RunPlan& plan;
  const RunOptions& options;
  Parallel* parallel_;
  framework::Framework framework_;
  HostDriver* driver = nullptr;  // owned by the framework
  std::string solver_instance_;
  CvodePort* solver_ = nullptr;
  ProblemSetupPort* problem_ = nullptr;
  bool distributed_ = false;
  std::vector<std::string> sensitivity_names_;
};

}  // namespace host
