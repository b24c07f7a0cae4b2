// The solver set up for a run: the problem's entries, the solver's settings
// and the initial state, as the run file and the problem give them, then
// setup, with the reason the solver wrote when it refuses.
#pragma once

#include <string>
#include <vector>

#include "host/assembly/Assembly.h"
#include "host/runfile/RunPlan.h"
#include "ports/PropObj.h"

namespace host {

class SolverSetup {
 public:
  SolverSetup(const RunPlan& plan, Assembly& assembly) : plan(plan), assembly(assembly) {}

  // The problem's entries, the solver's settings, the initial state, and a
  // check of the problem port the chosen linear solver needs, in that order.
  bool configure(std::string& error);
  // setup. When the state is spread over the ranks, every rank's share is
  // checked first (collective), once every rank has configured its problem.
  bool set_up(std::string& error);

  PropObj* prop() const { return prop_; }
  int n() const { return n_; }  // this rank's equations
  // The whole problem's equations: over every rank's share when distributed.
  int whole_n() const { return assembly.distributed() ? static_cast<int>(global_n) : n_; }
  // The initial values and tolerances of this rank's equations.
  std::vector<double>& y0() { return y0_; }
  // The run file's errfp: the file the integrator writes its lines on; empty
  // for standard output.
  std::string error_file() const;
  std::vector<double>& atol() { return atol_; }

 private:
  // One line on standard error for a tstop that no stop-time itask reads.
  void warn_of_an_idle_stop_time() const;
  bool configure_problem(int& problem_n, std::string& error);
  // The line for a problem entry that configure refused as a value.
  std::string rejected_value(const ProblemEntry& entry) const;
  bool apply_settings(int problem_n, std::string& error);
  bool apply_arrays(std::string& error);
  bool take_initial_state(std::string& error);
  bool check_problem_port(std::string& error);

  const RunPlan& plan;
  Assembly& assembly;
  PropObj* prop_ = nullptr;
  int n_ = 0;
  long global_n = 0;  // the whole state's length, when distributed
  std::vector<double> y0_, atol_;
};

}  // namespace host
