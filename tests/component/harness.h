// A driver's view of the component, assembled in the in-process framework:
// instance "driver" uses "ODESolver" of instance "solver", which uses the
// problem port of instance "problem".
#pragma once

#include <string>
#include <vector>

#include "component/Halvane.h"
#include "framework/Framework.h"
#include "framework/InstanceServices.h"
#include "ports/CvodePort.h"
#include "ports/PropObj.h"
#include "problems.h"

namespace halvane_test {

// The component with its internals in reach of the tests.
class ProbedHalvane : public Halvane {
 public:
  using Halvane::abstol_ss;
  using Halvane::abstol_v;
  using Halvane::band_port;
  using Halvane::cvode_mem;
  using Halvane::dense_port;
  using Halvane::diag_port;
  using Halvane::dky;
  using Halvane::f_data;
  using Halvane::init;
  using Halvane::initialized;
  using Halvane::jac_data;
  using Halvane::machEnv;
  using Halvane::mem_allocated;
  using Halvane::parameters;
  using Halvane::PrintErrorStats;
  using Halvane::PrintFinalStats;
  using Halvane::prop;
  using Halvane::reltol;
  using Halvane::services;
  using Halvane::setup_count;
  using Halvane::spgmr_port;
  using Halvane::t;
  using Halvane::unusable;
  using Halvane::vectors_allocated;
  using Halvane::y;
  using Halvane::y0;
};

// The names of the uses port each linear-solver code acquires, by code.
extern const std::vector<const char*> uses_port_of_code;

class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Adds `problem` as instance `name` and connects the solver's `uses_port` to it.
  template <class Problem>
  Problem* connect(const std::string& uses_port, Problem* problem,
                   const std::string& name = "problem") {
    add(name, problem);
    link(uses_port, name);
    return problem;
  }

  // The store with the defaults loaded, as a driver gets it.
  PropObj& props() { return *port->get_PropObj(); }
  // Sets "N", and "LinearSolver" to the word of `code`.
  void configure(int N, const char* linear_solver);
  // A dense problem of N equations connected and configured, "PrintStats" off.
  DenseProblem* quiet_dense_problem(int N);
  // The problem of a linear-solver word, connected to the uses port it acquires.
  RecordingProblem* connect_problem_for(const std::string& linear_solver);

  framework::Framework framework;
  ProbedHalvane* solver = nullptr;  // owned by the framework
  CvodePort* port = nullptr;        // "ODESolver" as the driver narrowed it
  framework::InstanceServices* solver_services = nullptr;

 private:
  void add(const std::string& name, neo::cca::Component* component);
  void link(const std::string& uses_port, const std::string& provider);
  framework::InstanceServices* driver_services = nullptr;
};

// Connects the four uses ports of a solver registered on `services` straight
// to the given problems, with no framework in between.
void connect_problem_ports(framework::InstanceServices& services, DensePort* dense, BandPort* band,
                           DiagPort* diag, SpgmrPort* spgmr);

// Initial values and tolerances for a problem of size N.
std::vector<double> ones(int N);
std::vector<double> filled(int N, double value);

}  // namespace halvane_test
