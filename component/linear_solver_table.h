// What the component does with each linear solver: the field that holds its
// problem port and the attach call with the properties it reads. The names
// (word, code, port, right-hand side, labels) are the solver's row in
// ports/linear_solver_names.h, which each row here extends; its statistics
// block is in component/linear_solver_statistics.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "bridge/callbacks.h"
#include "component/Halvane.h"
#include "component/component_messages.h"
#include "component/linear_solver_statistics.h"
#include "component/pattern_room.h"
#include "integrator/cvode_classic.h"
#include "ports/CallbackData.h"
#include "ports/PropObj.h"
#include "ports/linear_solver_names.h"
#include "properties/property_schema.h"

// Each solver's attach call: the integrator call that attaches it, with the
// properties it reads. A solver without one does not compile.
template <class Names>
struct LinearSolverAttach;

template <>
struct LinearSolverAttach<linear_solvers::Dense> {
  static int attach(PropObj& prop, void* cvode_mem, bool own_jacobian, CallbackData* jac_data) {
    const int kernels = cvode_classic::CVSetDirectKernels(cvode_mem, prop.getProp("LinearAlgebra"));
    if (kernels != cvode_classic::LIN_SUCCESS) return kernels;
    // Without a Jacobian function the integrator builds difference quotients from f.
    return cvode_classic::CVDense(cvode_mem, own_jacobian ? my_Dense_Jac : nullptr, jac_data);
  }
};
template <>
struct LinearSolverAttach<linear_solvers::Band> {
  static int attach(PropObj& prop, void* cvode_mem, bool own_jacobian, CallbackData* jac_data) {
    const int kernels = cvode_classic::CVSetDirectKernels(cvode_mem, prop.getProp("LinearAlgebra"));
    if (kernels != cvode_classic::LIN_SUCCESS) return kernels;
    const int mlower = prop.getProp("mlower");
    const int mupper = prop.getProp("mupper");
    return cvode_classic::CVBand(cvode_mem, mupper, mlower, own_jacobian ? my_Band_Jac : nullptr,
                                 jac_data);
  }
};
template <>
struct LinearSolverAttach<linear_solvers::Diag> {
  static int attach(PropObj&, void* cvode_mem, bool, CallbackData*) {
    return cvode_classic::CVDiag(cvode_mem);
  }
};
template <>
struct LinearSolverAttach<linear_solvers::Spgmr> {
  static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
    double delta = 0.0;
    prop.getProp("delta", delta);
    // Held to the record's range; below it, 0, as a negative value meant the
    // default before. The integrator bounds it by N.
    const int maxl =
        std::clamp(prop.getProp("maxl"), 0, static_cast<int>(properties::schema_row("maxl").upper));
    const int gs_type = prop.getProp("gs_type");
    const int pretype = prop.getProp("pretype");
    // maxl 0 and delta 0.0 are passed as they are: they leave the choice to the integrator.
    return cvode_classic::CVSpgmr(cvode_mem, pretype, gs_type, maxl, delta, my_Precond, my_Psolve,
                                  jac_data);
  }
};
// The other Krylov methods read the keys of SPGMR's that mean the same to them.
template <>
struct LinearSolverAttach<linear_solvers::Spbcgs> {
  static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
    double delta = 0.0;
    prop.getProp("delta", delta);
    const int maxl = prop.getProp("maxl");
    const int pretype = prop.getProp("pretype");
    return cvode_classic::CVSpbcg(cvode_mem, pretype, maxl, delta, my_Precond, my_Psolve, jac_data);
  }
};
template <>
struct LinearSolverAttach<linear_solvers::Sptfqmr> {
  static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
    double delta = 0.0;
    prop.getProp("delta", delta);
    const int maxl = prop.getProp("maxl");
    const int pretype = prop.getProp("pretype");
    return cvode_classic::CVSptfqmr(cvode_mem, pretype, maxl, delta, my_Precond, my_Psolve,
                                    jac_data);
  }
};
template <>
struct LinearSolverAttach<linear_solvers::Spfgmr> {
  // "maxrs", the number of restarts, is read by this solver only.
  static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
    double delta = 0.0;
    prop.getProp("delta", delta);
    const int maxl = prop.getProp("maxl");
    const int maxrs = prop.getProp("maxrs");
    const int gs_type = prop.getProp("gs_type");
    const int pretype = prop.getProp("pretype");
    return cvode_classic::CVSpfgmr(cvode_mem, pretype, gs_type, maxl, maxrs, delta, my_Precond,
                                   my_Psolve, jac_data);
  }
};
template <>
struct LinearSolverAttach<linear_solvers::Pcg> {
  static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
    double delta = 0.0;
    prop.getProp("delta", delta);
    const int maxl = prop.getProp("maxl");
    const int pretype = prop.getProp("pretype");
    return cvode_classic::CVPcg(cvode_mem, pretype, maxl, delta, my_Precond, my_Psolve, jac_data);
  }
};
// There are no difference quotients for a sparse Jacobian: "UseDefaultJac"
// is not read, and the problem always supplies it.
template <>
struct LinearSolverAttach<linear_solvers::Klu> {
  static int attach(PropObj&, void* cvode_mem, bool, CallbackData* jac_data) {
    SparsePort* port = static_cast<SparsePort*>(jac_data->port);
    const int N = jac_data->N;
    const long nnz = port->Sparse_nnz(N);
    // A count outside 1..N*N is the integrator's to refuse, before anything is made.
    if (nnz < 1 || nnz > static_cast<long>(N) * N) {
      return cvode_classic::CVKlu(cvode_mem, nnz, nullptr, nullptr, my_Sparse_Jac, jac_data);
    }
    // A pattern of more entries than nnz is the integrator's to refuse, once
    // the problem has written it into room it cannot write past.
    PatternRoom room(N, nnz);
    if (!room.had()) {
      std::fprintf(stderr, component::messages::kNoPatternMemory, nnz);
      std::fputc('\n', stderr);
      std::fflush(stderr);
      return cvode_classic::LMEM_FAIL;
    }
    port->Sparse_pattern(N, nnz, room.row_starts(), room.columns());
    return cvode_classic::CVKlu(cvode_mem, nnz, room.row_starts(), room.columns(), my_Sparse_Jac,
                                jac_data);
  }
};

struct LinearSolverTable {
  // The component field that holds each kind of problem port, by its type.
  static DensePort*& held_port(Halvane& c, DensePort*) { return c.dense_port; }
  static BandPort*& held_port(Halvane& c, BandPort*) { return c.band_port; }
  static DiagPort*& held_port(Halvane& c, DiagPort*) { return c.diag_port; }
  static SpgmrPort*& held_port(Halvane& c, SpgmrPort*) { return c.spgmr_port; }
  static SparsePort*& held_port(Halvane& c, SparsePort*) { return c.sparse_port.slot(); }
  // Whether a port is declared: those of setServices always, those on
  // request once a driver asked for them.
  template <class Port>
  static bool declared_port(Halvane&, Port*) {
    return true;
  }
  static bool declared_port(Halvane& c, SparsePort*) { return c.sparse_port.declared(); }

  // The row of a solver: its names, the field of its port, and its attach call.
  template <class Names>
  struct Row : Names {
    using Port = typename Names::Port;
    static Port*& held(Halvane& c) { return held_port(c, static_cast<Port*>(nullptr)); }
    static bool declared(Halvane& c) { return declared_port(c, static_cast<Port*>(nullptr)); }
    static int attach(PropObj& prop, void* cvode_mem, bool own_jacobian, CallbackData* jac_data) {
      return LinearSolverAttach<Names>::attach(prop, cvode_mem, own_jacobian, jac_data);
    }
  };

  // The rows in the solvers' order: the order of the uses ports that
  // setServices declares and of their release.
  using Rows = linear_solvers::Rows::Map<Row>;

  template <class Visit>
  static void for_each(Visit&& visit) {
    Rows::for_each(visit);
  }
  template <class Visit>
  static bool with_code(int code, Visit&& visit) {
    return Rows::with_code(code, visit);
  }
  template <class Visit>
  static void for_each_port(Visit&& visit) {
    Rows::for_each_port(visit);
  }
  static int code_of(const std::string& word) { return Rows::code_of(word); }
  static const char* word_of(int code) { return Rows::word_of(code); }
  static const char* port_name_of(int code) { return Rows::port_name_of(code); }
  static std::string codes_and_words() { return Rows::codes_and_words(); }
  static const StatisticsBlock* statistics_of(int code) {
    return linear_solver_statistics::of(code);
  }
};
