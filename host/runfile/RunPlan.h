// What a run file asks for, checked for keys and types and kept with the line
// of every entry, so that later failures can point back into the file.
#pragma once

#include <string>
#include <vector>

namespace host {

struct LibraryEntry {
  std::string name;  // as written
  int line = 0;
};

struct InstanceEntry {
  std::string name;
  std::string class_name;
  int line = 0;
};

struct PortName {
  std::string instance;
  std::string port;
};

struct ConnectionEntry {
  PortName uses;
  PortName provides;
  std::string key;  // as reported: connections."solver.Band"
  int line = 0;
};

// How a solver property reaches the property store.
enum class SettingKind { Word, Integer, Real, IndexedInteger, IndexedReal, Reals };

struct SolverSetting {
  std::string key;    // property key: "reltol", "iopt"
  std::string index;  // "MXSTEP" for iopt and ropt entries
  std::string path;   // as reported: solver.reltol, solver.iopt.MXSTEP
  SettingKind kind = SettingKind::Integer;
  std::string word;
  long integer = 0;
  double real = 0.0;
  std::vector<double> reals;  // an array: "constraints"
  int line = 0;
};

struct ProblemEntry {
  std::string key;
  double value = 0.0;
  int line = 0;
};

struct NumberList {
  bool given = false;
  std::vector<double> values;
  bool scalar = false;  // one number standing for every component
  int line = 0;
};

// One [[events.action]]: what a root of its function does before the run
// goes on from there.
struct EventAction {
  enum class Kind { Set, Scale, Stop };
  Kind kind = Kind::Stop;
  int root = 0;        // the root function, from 1 (g1)
  int component = 0;   // Set, Scale: the component, from 1 (y1)
  double value = 0.0;  // Set: the new value; Scale: the factor
  int line = 0;
};

// [events]: root functions to stop at.
struct EventsPlan {
  bool has_roots = false;
  PortName roots;  // events.roots: the provides port of the problem's root functions
  int roots_line = 0;
  bool terminal = false;  // events.terminal: the run ends at the first root
  int terminal_line = 0;
  // events.directions: per root function 1 rising, -1 falling, 0 both; empty: both for all.
  std::vector<int> directions;
  int directions_line = 0;
  // In the order of the file. With any, every root is an event: a row of
  // the outputs, after the actions of the functions that crossed zero.
  std::vector<EventAction> actions;
  int actions_line = 0;
};

// [sensitivity]: dy/dp for parameters of the problem, chosen by name.
struct SensitivityPlan {
  bool given = false;
  int line = 0;
  PortName port;  // sensitivity.port: the problem's SensitivityPort
  int port_line = 0;
  std::vector<std::string> parameters;  // sensitivity.parameters; empty: every one
  int parameters_line = 0;
  int corrector = 1;  // sensitivity.corrector: 1 SIMULTANEOUS, 2 STAGGERED
  bool error_control = true;
};

struct RunPlan {
  std::string file;       // as named on the command line
  std::string directory;  // of the run file: the base of relative library paths
  std::string text;       // the run file itself, kept with the results it gave

  std::vector<LibraryEntry> libraries;
  std::vector<InstanceEntry> instances;  // in the order of the file
  std::vector<ConnectionEntry> connections;
  int connections_line = 0;

  std::vector<SolverSetting> solver;  // in the order of the file
  int solver_line = 0;

  std::vector<ProblemEntry> problem;  // in the order of the file
  int problem_line = 0;

  NumberList y0;    // initial.y
  NumberList atol;  // initial.atol
  int initial_line = 0;

  std::vector<double> times;  // output times, in the caller's time
  bool log_time = false;      // a geometric series: plot against a log time axis
  std::string times_key;      // as reported: output.times, output.linear
  int times_line = 0;
  int output_line = 0;
  bool has_window = false;
  double window_start = 0.0;       // solve(window_start, t) for every output time t
  int derivative = 0;              // 0: none; k: D_k at every output time
  std::vector<double> plot_times;  // a grid's plot: the outputs nearest these; empty: chosen
  int plot_times_line = 0;

  // [ensemble]: one integration per cell, the problem's entry "cell" set to
  // each cell's number in turn (0: no ensemble).
  long ensemble_cells = 0;
  int ensemble_line = 0;
  // With "threads" or "balance" the cells run as one batch of the solver's
  // CvodeBatchPort: the store's "BatchThreads" (0: every core the process
  // may use) and "BatchBalance".
  bool ensemble_batch = false;
  int ensemble_threads = 0;
  bool ensemble_balance = false;
  EventsPlan events;
  SensitivityPlan sensitivity;
};

// Reads and checks the run file. False, with a one-line message naming the
// file, the line and the key, when it cannot be read or is not as described.
bool read_run_file(const std::string& path, RunPlan& plan, std::string& error);

// A message pointing into the run file: "FILE:LINE: KEY: TEXT", or
// "FILE: KEY: TEXT" when line is 0.
std::string at(const RunPlan& plan, int line, const std::string& key, const std::string& text);

}  // namespace host
