// The linear solvers, one row each. A row is everything that depends on the
// solver: the option word and the code the store turns it into, the uses port
// and its type, the component field that holds the port, how the bridge reaches
// the port's right-hand side, the attach call with the properties it reads, and
// the solver's block in the statistics reports. The store, the component, the
// bridge, the host and the tests all read these rows and nothing else.
//
// Rows are types, so that a lookup by code compiles to a chain of compares
// with direct calls (as a switch would) and a reader who needs only the names,
// like the host, links nothing of the integrator.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "bridge/callbacks.h"
#include "component/Halvane.h"
#include "integrator/cvode_classic.h"
#include "ports/BandPort.h"
#include "ports/CallbackData.h"
#include "ports/DensePort.h"
#include "ports/DiagPort.h"
#include "ports/PropObj.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"

// A solver's block of the statistics reports.
struct StatisticsBlock {
  // One value line of the error statistics: label, then iopt[index].
  struct Line {
    const char* label;
    int index;
  };
  static constexpr int max_lines = 6;

  const char* header;  // heads the block in the error statistics
  Line lines[max_lines];
  int line_count;
  // Final statistics: the iopt index of "nje", which ends the first line, or -1;
  // and whether a line of Krylov counts follows.
  int final_nje_index;
  bool final_krylov_line;
};

// A row whose problem port is declared only when a driver asks for it (not
// by setServices, which declares what it always declared), and whose bad
// input makes setup refuse rather than leave an integrator without a linear
// solver: `static constexpr bool on_request = true;`.
template <class Row, class = void>
struct OnRequest : std::false_type {};
template <class Row>
struct OnRequest<Row, std::void_t<decltype(Row::on_request)>>
    : std::integral_constant<bool, Row::on_request> {};

struct LinearSolverTable {
  struct Dense {
    static constexpr const char* word = "DENSE";
    static constexpr int code = 0;
    static constexpr const char* port_name = "DenseJacobian";
    static constexpr const char* port_type = "DensePort";
    using Port = DensePort;
    // It factors the whole matrix on one rank: no state spread over ranks.
    static constexpr bool distributed = false;
    static constexpr Port* Halvane::*field = &Halvane::dense_port;
    static constexpr auto rhs = &DensePort::f_dense;
    static int attach(PropObj& prop, void* cvode_mem, bool own_jacobian, CallbackData* jac_data) {
      const int kernels =
          cvode_classic::CVSetDirectKernels(cvode_mem, prop.getProp("LinearAlgebra"));
      if (kernels != cvode_classic::LIN_SUCCESS) return kernels;
      // Without a Jacobian function the integrator builds difference quotients from f.
      return cvode_classic::CVDense(cvode_mem, own_jacobian ? my_Dense_Jac : nullptr, jac_data);
    }
    static constexpr StatisticsBlock statistics = {"\nDense Statistics.. \n",
                                                   {{"DENSE_NJE = ", cvode_classic::DENSE_NJE},
                                                    {"DENSE_LRW = ", cvode_classic::DENSE_LRW},
                                                    {"DENSE_LIW = ", cvode_classic::DENSE_LIW}},
                                                   3,
                                                   cvode_classic::DENSE_NJE,
                                                   false};
  };

  struct Band {
    static constexpr const char* word = "BAND";
    static constexpr int code = 1;
    static constexpr const char* port_name = "Band";
    static constexpr const char* port_type = "BandPort";
    using Port = BandPort;
    static constexpr bool distributed = false;
    static constexpr Port* Halvane::*field = &Halvane::band_port;
    static constexpr auto rhs = &BandPort::f_band;
    static int attach(PropObj& prop, void* cvode_mem, bool own_jacobian, CallbackData* jac_data) {
      const int kernels =
          cvode_classic::CVSetDirectKernels(cvode_mem, prop.getProp("LinearAlgebra"));
      if (kernels != cvode_classic::LIN_SUCCESS) return kernels;
      const int mlower = prop.getProp("mlower");
      const int mupper = prop.getProp("mupper");
      return cvode_classic::CVBand(cvode_mem, mupper, mlower, own_jacobian ? my_Band_Jac : nullptr,
                                   jac_data);
    }
    static constexpr StatisticsBlock statistics = {"\nBand Statistics.. \n",
                                                   {{"BAND_NJE = ", cvode_classic::BAND_NJE},
                                                    {"BAND_LRW = ", cvode_classic::BAND_LRW},
                                                    {"BAND_LIW = ", cvode_classic::BAND_LIW}},
                                                   3,
                                                   cvode_classic::BAND_NJE,
                                                   false};
  };

  struct Diag {
    static constexpr const char* word = "DIAG";
    static constexpr int code = 2;
    static constexpr const char* port_name = "Diag";
    static constexpr const char* port_type = "DiagPort";
    using Port = DiagPort;
    // Vector operations only: each rank works on its slice.
    static constexpr bool distributed = true;
    static constexpr Port* Halvane::*field = &Halvane::diag_port;
    static constexpr auto rhs = &DiagPort::f_diag;
    static int attach(PropObj&, void* cvode_mem, bool, CallbackData*) {
      return cvode_classic::CVDiag(cvode_mem);
    }
    static constexpr StatisticsBlock statistics = {
        "\nDiag Statistics.. \n",
        {{"DIAG_LRW = ", cvode_classic::DIAG_LRW}, {"DIAG_LIW = ", cvode_classic::DIAG_LIW}},
        2,
        -1,
        false};
  };

  struct Spgmr {
    // The range the "maxl" record declares.
    static constexpr int max_krylov_dimension = 300000000;
    static constexpr const char* word = "SPGMR";
    static constexpr int code = 3;
    static constexpr const char* port_name = "Spgmr";
    static constexpr const char* port_type = "SpgmrPort";
    using Port = SpgmrPort;
    // Vector operations and the problem's preconditioner of its own block.
    static constexpr bool distributed = true;
    static constexpr Port* Halvane::*field = &Halvane::spgmr_port;
    static constexpr auto rhs = &SpgmrPort::f_spgmr;
    static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
      double delta = 0.0;
      prop.getProp("delta", delta);
      // Held to the record's range, 0 .. max_krylov_dimension; below it, 0, as
      // a negative value meant the default before. The integrator bounds it by N.
      const int maxl = std::clamp(prop.getProp("maxl"), 0, max_krylov_dimension);
      const int gs_type = prop.getProp("gs_type");
      const int pretype = prop.getProp("pretype");
      // maxl 0 and delta 0.0 are passed as they are: they leave the choice to the integrator.
      return cvode_classic::CVSpgmr(cvode_mem, pretype, gs_type, maxl, delta, my_Precond, my_Psolve,
                                    jac_data);
    }
    static constexpr StatisticsBlock statistics = {"\nSpgmr Statistics.. \n",
                                                   {{"SPGMR_NPE = ", cvode_classic::SPGMR_NPE},
                                                    {"SPGMR_NLI = ", cvode_classic::SPGMR_NLI},
                                                    {"SPGMR_NPS = ", cvode_classic::SPGMR_NPS},
                                                    {"SPGMR_NCFL = ", cvode_classic::SPGMR_NCFL},
                                                    {"SPGMR_LRW = ", cvode_classic::SPGMR_LRW},
                                                    {"SPGMR_LIW = ", cvode_classic::SPGMR_LIW}},
                                                   6,
                                                   -1,
                                                   true};
  };

  // The other Krylov solvers reuse SPGMR's problem port, its preconditioner
  // and its statistics positions; each reads the keys of SPGMR's that mean
  // the same to it.
  struct KrylovPort {
    static constexpr const char* port_name = Spgmr::port_name;
    static constexpr const char* port_type = Spgmr::port_type;
    using Port = SpgmrPort;
    static constexpr Port* Halvane::*field = Spgmr::field;
    static constexpr auto rhs = Spgmr::rhs;
    // Vector operations and the problem's preconditioner of its own block.
    static constexpr bool distributed = true;
  };

  struct Spbcgs : KrylovPort {
    static constexpr const char* word = "SPBCGS";
    static constexpr int code = 4;
    static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
      double delta = 0.0;
      prop.getProp("delta", delta);
      const int maxl = prop.getProp("maxl");
      const int pretype = prop.getProp("pretype");
      return cvode_classic::CVSpbcg(cvode_mem, pretype, maxl, delta, my_Precond, my_Psolve,
                                    jac_data);
    }
    static constexpr StatisticsBlock statistics = {"\nSpbcgs Statistics.. \n",
                                                   {{"SPBCGS_NPE = ", cvode_classic::SPGMR_NPE},
                                                    {"SPBCGS_NLI = ", cvode_classic::SPGMR_NLI},
                                                    {"SPBCGS_NPS = ", cvode_classic::SPGMR_NPS},
                                                    {"SPBCGS_NCFL = ", cvode_classic::SPGMR_NCFL},
                                                    {"SPBCGS_LRW = ", cvode_classic::SPGMR_LRW},
                                                    {"SPBCGS_LIW = ", cvode_classic::SPGMR_LIW}},
                                                   6,
                                                   -1,
                                                   true};
  };

  struct Sptfqmr : KrylovPort {
    static constexpr const char* word = "SPTFQMR";
    static constexpr int code = 5;
    static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
      double delta = 0.0;
      prop.getProp("delta", delta);
      const int maxl = prop.getProp("maxl");
      const int pretype = prop.getProp("pretype");
      return cvode_classic::CVSptfqmr(cvode_mem, pretype, maxl, delta, my_Precond, my_Psolve,
                                      jac_data);
    }
    static constexpr StatisticsBlock statistics = {"\nSptfqmr Statistics.. \n",
                                                   {{"SPTFQMR_NPE = ", cvode_classic::SPGMR_NPE},
                                                    {"SPTFQMR_NLI = ", cvode_classic::SPGMR_NLI},
                                                    {"SPTFQMR_NPS = ", cvode_classic::SPGMR_NPS},
                                                    {"SPTFQMR_NCFL = ", cvode_classic::SPGMR_NCFL},
                                                    {"SPTFQMR_LRW = ", cvode_classic::SPGMR_LRW},
                                                    {"SPTFQMR_LIW = ", cvode_classic::SPGMR_LIW}},
                                                   6,
                                                   -1,
                                                   true};
  };

  struct Spfgmr : KrylovPort {
    static constexpr const char* word = "SPFGMR";
    static constexpr int code = 6;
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
    static constexpr StatisticsBlock statistics = {"\nSpfgmr Statistics.. \n",
                                                   {{"SPFGMR_NPE = ", cvode_classic::SPGMR_NPE},
                                                    {"SPFGMR_NLI = ", cvode_classic::SPGMR_NLI},
                                                    {"SPFGMR_NPS = ", cvode_classic::SPGMR_NPS},
                                                    {"SPFGMR_NCFL = ", cvode_classic::SPGMR_NCFL},
                                                    {"SPFGMR_LRW = ", cvode_classic::SPGMR_LRW},
                                                    {"SPFGMR_LIW = ", cvode_classic::SPGMR_LIW}},
                                                   6,
                                                   -1,
                                                   true};
  };

  // For symmetric problems with a symmetric preconditioner.
  struct Pcg : KrylovPort {
    static constexpr const char* word = "PCG";
    static constexpr int code = 7;
    static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
      double delta = 0.0;
      prop.getProp("delta", delta);
      const int maxl = prop.getProp("maxl");
      const int pretype = prop.getProp("pretype");
      return cvode_classic::CVPcg(cvode_mem, pretype, maxl, delta, my_Precond, my_Psolve, jac_data);
    }
    static constexpr StatisticsBlock statistics = {"\nPcg Statistics.. \n",
                                                   {{"PCG_NPE = ", cvode_classic::SPGMR_NPE},
                                                    {"PCG_NLI = ", cvode_classic::SPGMR_NLI},
                                                    {"PCG_NPS = ", cvode_classic::SPGMR_NPS},
                                                    {"PCG_NCFL = ", cvode_classic::SPGMR_NCFL},
                                                    {"PCG_LRW = ", cvode_classic::SPGMR_LRW},
                                                    {"PCG_LIW = ", cvode_classic::SPGMR_LIW}},
                                                   6,
                                                   -1,
                                                   true};
  };

  // The sparse direct solver. Its port is declared by use_sparse_jacobian.
  // There are no difference quotients for a sparse Jacobian: "UseDefaultJac"
  // is not read, and the problem always supplies it.
  struct Klu {
    static constexpr const char* word = "KLU";
    static constexpr int code = 8;
    static constexpr const char* port_name = "Sparse";
    static constexpr const char* port_type = "SparsePort";
    static constexpr bool on_request = true;
    using Port = SparsePort;
    // It factors the whole sparse matrix on one rank.
    static constexpr bool distributed = false;
    static constexpr Port* Halvane::*field = &Halvane::sparse_port;
    static constexpr auto rhs = &SparsePort::f_sparse;
    static int attach(PropObj&, void* cvode_mem, bool, CallbackData* jac_data) {
      SparsePort* port = static_cast<SparsePort*>(jac_data->port);
      const int N = jac_data->N;
      const long nnz = port->Sparse_nnz(N);
      // A count outside 1..N*N is the integrator's to refuse, before anything is made.
      if (nnz < 1 || nnz > static_cast<long>(N) * N) {
        return cvode_classic::CVKlu(cvode_mem, nnz, nullptr, nullptr, my_Sparse_Jac, jac_data);
      }
      std::vector<long> row_starts(static_cast<size_t>(N) + 1, 0);
      std::vector<long> columns(static_cast<size_t>(nnz), 0);
      port->Sparse_pattern(N, nnz, row_starts.data(), columns.data());
      return cvode_classic::CVKlu(cvode_mem, nnz, row_starts.data(), columns.data(), my_Sparse_Jac,
                                  jac_data);
    }
    static constexpr StatisticsBlock statistics = {"\nKlu Statistics.. \n",
                                                   {{"KLU_NJE = ", cvode_classic::KLU_NJE},
                                                    {"KLU_LRW = ", cvode_classic::KLU_LRW},
                                                    {"KLU_LIW = ", cvode_classic::KLU_LIW}},
                                                   3,
                                                   cvode_classic::KLU_NJE,
                                                   false};
  };

  // The rows in table order: the order of the uses ports that setServices
  // declares and of their release.
  template <class... Rows>
  struct List {
    static constexpr int size = sizeof...(Rows);
    // Codes are the rows' positions, so that readers may index by code.
    static constexpr bool codes_are_positions() {
      int position = 0;
      return ((Rows::code == position++) && ...);
    }
    static_assert(codes_are_positions(), "linear-solver codes must be 0, 1, 2, ... in table order");

    // Calls visit(Row{}) for each row, in order.
    template <class Visit>
    static void for_each(Visit&& visit) {
      (visit(Rows{}), ...);
    }
    // Calls visit(Row{}) for the row of `code`; false when no row has it.
    template <class Visit>
    static bool with_code(int code, Visit&& visit) {
      return ((code == Rows::code ? (visit(Rows{}), true) : false) || ...);
    }
  };
  using Rows = List<Dense, Band, Diag, Spgmr, Spbcgs, Sptfqmr, Spfgmr, Pcg, Klu>;

  template <class Visit>
  static void for_each(Visit&& visit) {
    Rows::for_each(visit);
  }
  template <class Visit>
  static bool with_code(int code, Visit&& visit) {
    return Rows::with_code(code, visit);
  }
  // Calls visit(Row{}) for the first row of each uses port, in table order:
  // solvers that share a problem port declare, connect and release it once.
  template <class Visit>
  static void for_each_port(Visit&& visit) {
    const char* seen[Rows::size];
    int count = 0;
    for_each([&](auto row) {
      for (int i = 0; i < count; ++i) {
        if (std::strcmp(seen[i], decltype(row)::port_name) == 0) return;
      }
      seen[count++] = decltype(row)::port_name;
      visit(row);
    });
  }

  // The code of an option word, or -1. Comparison is exact: std::string's
  // operator== also tells "DENSE" from a word with a NUL after "DENSE".
  static int code_of(const std::string& word) {
    int code = -1;
    for_each([&](auto row) {
      if (code == -1 && word == decltype(row)::word) code = decltype(row)::code;
    });
    return code;
  }
  // The option word and the uses port of a code; null for a code no row has.
  static const char* word_of(int code) {
    const char* word = nullptr;
    with_code(code, [&](auto row) { word = decltype(row)::word; });
    return word;
  }
  static const char* port_name_of(int code) {
    const char* name = nullptr;
    with_code(code, [&](auto row) { name = decltype(row)::port_name; });
    return name;
  }
  static const StatisticsBlock* statistics_of(int code) {
    const StatisticsBlock* block = nullptr;
    with_code(code, [&](auto row) { block = &decltype(row)::statistics; });
    return block;
  }
  // Every code with its word, as "0 DENSE, 1 BAND, ...".
  static std::string codes_and_words() {
    std::string list;
    for_each([&](auto row) {
      if (!list.empty()) list += ", ";
      list += std::to_string(decltype(row)::code) + " " + decltype(row)::word;
    });
    return list;
  }
};
