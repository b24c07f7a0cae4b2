// One integration for halvane.solve: the components assembled in the
// host's in-process framework as a run file would name them (the solver, the
// problem: a compiled component or the callables' CallableProblem), the
// solver configured and set up by the host's own code, then the solution
// gathered at every output time, or at every step.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "CallableProblem.h"

namespace halvane_python {

// A solver property as a driver names it.
struct Setting {
  std::string key;
  std::string index;  // iopt and ropt entries: "MXSTEP", "HMAX", ...
  std::string path;   // as messages name it: "method", "properties.iopt.MXSTEP"
  int kind = 0;       // host::SettingKind
  std::string word;
  long integer = 0;
  double real = 0.0;
  std::vector<double> reals;  // an array: "constraints"
};

struct SolveRequest {
  // The problem: a component library and class, or (library empty) the callables.
  std::string library;
  std::string class_name;
  std::vector<std::pair<std::string, double>> entries;  // its ProblemSetup entries
  bool component_roots = false;                         // its "RootFunctions"
  bool roots_terminal = false;                          // every root of them ends it
  Callables callables;
  std::vector<int> event_directions;  // per root function: 0 any, 1 rising, -1 falling
  std::vector<bool> event_terminal;

  std::string linear_solver;  // its word, for the connection of its port
  bool has_y0 = false, has_atol = false, atol_scalar = false;
  std::vector<double> y0, atol;
  double t0 = 0.0, t_end = 0.0;
  std::vector<double> t_eval;  // empty: every step
  bool t0_in_output = false;   // t_eval starts at t0: the initial state is its first row
  int derivative = 0;
  std::vector<Setting> settings;  // in order: later ones override
  std::vector<std::string> lib_dirs;
  std::string working_directory;  // the base of a library name with a slash
};

struct SolveOutcome {
  int status = 0;  // 0 reached the end, 1 ended at a terminal event, -1 failed
  std::string message;
  std::vector<double> t;
  std::vector<double> y;    // row k: the state at t[k]
  std::vector<double> dky;  // the same rows, with derivative k > 0
  int n = 0;
  std::vector<std::vector<double>> t_events, y_events;  // per root function
  std::vector<std::pair<std::string, long>> counters;
  std::vector<std::pair<std::string, double>> reals;
};

// A bad request (an unknown library, a word the store rejects, a failed
// setup) raises ValueError with the host's one line; an exception of a
// callable is raised again as it was; a failed solve is an outcome.
SolveOutcome integrate(SolveRequest& request);

}  // namespace halvane_python
