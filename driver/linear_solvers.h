// The four linear solvers, each in one row: its code, the problem port it
// uses, the component field that holds that port, how it is attached to the
// integrator, and its block in the statistics reports. Everything that
// depends on the linear-solver code looks it up here.
#pragma once

#include "ports/CallbackData.h"
#include "ports/PropObj.h"

class Halvane;
namespace neo {
namespace cca {
class Port;
}
}  // namespace neo

struct LinearSolver {
  // One value line of the error statistics: label, then iopt[index].
  struct StatLine {
    const char* label;
    int index;
  };
  static constexpr int max_stat_lines = 6;

  int code;               // under "LinearSolver": 0 DENSE, 1 BAND, 2 DIAG, 3 SPGMR
  const char* port_name;  // the uses port
  const char* port_type;

  // The component's field that holds the solver's problem port.
  struct PortField {
    // Narrows what getPort returned, stores it in the field, hands it to the
    // cast check (which never returns on null) and returns it as the callback
    // records' port.
    void* (*hold)(Halvane& component, neo::cca::Port* port);
    bool (*is_held)(const Halvane& component);
    void (*forget)(Halvane& component);
  };
  PortField field;
  // Reads the solver's own properties and attaches it to the integrator with
  // the bridge callbacks it needs; returns the integrator's result.
  int (*attach)(PropObj& prop, void* cvode_mem, int use_default_jac, CallbackData* jac_data);

  // Error statistics: the header, then the value lines.
  const char* stats_header;
  StatLine stat_lines[max_stat_lines];
  int stat_line_count;
  // Final statistics: the iopt index of "nje", which ends the first line, or
  // -1; and whether a line of Krylov counts follows.
  int final_nje_index;
  bool final_krylov_line;

  static const LinearSolver table[4];
  // The row of a code; null for a code outside 0..3.
  static const LinearSolver* find(int code);

 private:
  // One instance per field, so that each port keeps its exact type.
  template <class P, P* Halvane::*member>
  static constexpr PortField field_of();
  template <class P, P* Halvane::*member>
  static void* hold_field(Halvane& component, neo::cca::Port* port);
  template <class P, P* Halvane::*member>
  static bool field_is_held(const Halvane& component);
  template <class P, P* Halvane::*member>
  static void forget_field(Halvane& component);
};
