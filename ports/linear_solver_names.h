// The linear solvers a driver can name, one row each: the option word and the
// code the store turns it into, the problem port the solver uses and its type,
// the port's right-hand side, whether the solver works on a state spread over
// ranks, whether its port is declared only on request, and the names its
// block of the statistics reports prints. Names only: what the solver does is
// the component's (its attach call) and the integrator's (its kind).
//
// Rows are types, so that a lookup by code compiles to a chain of compares
// with direct calls, as a switch would.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "ports/BandPort.h"
#include "ports/DensePort.h"
#include "ports/DiagPort.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"
#include "ports/option_word.h"

namespace linear_solvers {

// What a solver's block of the statistics reports is called: the line that
// heads it in the error statistics, and the label of each value line.
struct StatisticsNames {
  static constexpr int max_lines = 6;
  const char* header;
  const char* labels[max_lines];
  int line_count;
};

struct Dense {
  static constexpr const char* word = "DENSE";
  static constexpr int code = 0;
  static constexpr const char* port_name = "DenseJacobian";
  static constexpr const char* port_type = "DensePort";
  using Port = DensePort;
  static constexpr auto rhs = &DensePort::f_dense;
  // It factors the whole matrix on one rank.
  static constexpr bool distributed = false;
  static constexpr bool on_request = false;
  static constexpr StatisticsNames statistics = {
      "\nDense Statistics.. \n", {"DENSE_NJE = ", "DENSE_LRW = ", "DENSE_LIW = "}, 3};
};

struct Band {
  static constexpr const char* word = "BAND";
  static constexpr int code = 1;
  static constexpr const char* port_name = "Band";
  static constexpr const char* port_type = "BandPort";
  using Port = BandPort;
  static constexpr auto rhs = &BandPort::f_band;
  static constexpr bool distributed = false;
  static constexpr bool on_request = false;
  static constexpr StatisticsNames statistics = {
      "\nBand Statistics.. \n", {"BAND_NJE = ", "BAND_LRW = ", "BAND_LIW = "}, 3};
};

struct Diag {
  static constexpr const char* word = "DIAG";
  static constexpr int code = 2;
  static constexpr const char* port_name = "Diag";
  static constexpr const char* port_type = "DiagPort";
  using Port = DiagPort;
  static constexpr auto rhs = &DiagPort::f_diag;
  // Vector operations only: each rank works on its slice.
  static constexpr bool distributed = true;
  static constexpr bool on_request = false;
  static constexpr StatisticsNames statistics = {
      "\nDiag Statistics.. \n", {"DIAG_LRW = ", "DIAG_LIW = "}, 2};
};

// The preconditioned Krylov solvers share SPGMR's problem port and its
// preconditioner.
struct KrylovPort {
  static constexpr const char* port_name = "Spgmr";
  static constexpr const char* port_type = "SpgmrPort";
  using Port = SpgmrPort;
  static constexpr auto rhs = &SpgmrPort::f_spgmr;
  // Vector operations and the problem's preconditioner of its own block.
  static constexpr bool distributed = true;
  static constexpr bool on_request = false;
};

struct Spgmr : KrylovPort {
  static constexpr const char* word = "SPGMR";
  static constexpr int code = 3;
  static constexpr StatisticsNames statistics = {"\nSpgmr Statistics.. \n",
                                                 {"SPGMR_NPE = ", "SPGMR_NLI = ", "SPGMR_NPS = ",
                                                  "SPGMR_NCFL = ", "SPGMR_LRW = ", "SPGMR_LIW = "},
                                                 6};
};

struct Spbcgs : KrylovPort {
  static constexpr const char* word = "SPBCGS";
  static constexpr int code = 4;
  static constexpr StatisticsNames statistics = {
      "\nSpbcgs Statistics.. \n",
      {"SPBCGS_NPE = ", "SPBCGS_NLI = ", "SPBCGS_NPS = ", "SPBCGS_NCFL = ", "SPBCGS_LRW = ",
       "SPBCGS_LIW = "},
      6};
};

struct Sptfqmr : KrylovPort {
  static constexpr const char* word = "SPTFQMR";
  static constexpr int code = 5;
  static constexpr StatisticsNames statistics = {
      "\nSptfqmr Statistics.. \n",
      {"SPTFQMR_NPE = ", "SPTFQMR_NLI = ", "SPTFQMR_NPS = ", "SPTFQMR_NCFL = ", "SPTFQMR_LRW = ",
       "SPTFQMR_LIW = "},
      6};
};

struct Spfgmr : KrylovPort {
  static constexpr const char* word = "SPFGMR";
  static constexpr int code = 6;
  static constexpr StatisticsNames statistics = {
      "\nSpfgmr Statistics.. \n",
      {"SPFGMR_NPE = ", "SPFGMR_NLI = ", "SPFGMR_NPS = ", "SPFGMR_NCFL = ", "SPFGMR_LRW = ",
       "SPFGMR_LIW = "},
      6};
};

// For symmetric problems with a symmetric preconditioner.
struct Pcg : KrylovPort {
  static constexpr const char* word = "PCG";
  static constexpr int code = 7;
  static constexpr StatisticsNames statistics = {
      "\nPcg Statistics.. \n",
      {"PCG_NPE = ", "PCG_NLI = ", "PCG_NPS = ", "PCG_NCFL = ", "PCG_LRW = ", "PCG_LIW = "},
      6};
};

// The sparse direct solver. Its port is declared only when a driver asks for
// sparse Jacobians, so that setServices declares what it always declared.
struct Klu {
  static constexpr const char* word = "KLU";
  static constexpr int code = 8;
  static constexpr const char* port_name = "Sparse";
  static constexpr const char* port_type = "SparsePort";
  using Port = SparsePort;
  static constexpr auto rhs = &SparsePort::f_sparse;
  // It factors the whole sparse matrix on one rank.
  static constexpr bool distributed = false;
  static constexpr bool on_request = true;
  static constexpr StatisticsNames statistics = {
      "\nKlu Statistics.. \n", {"KLU_NJE = ", "KLU_LRW = ", "KLU_LIW = "}, 3};
};

// Whether a row is a preconditioned Krylov method, on SPGMR's port.
template <class Row>
inline constexpr bool is_krylov = std::is_base_of<KrylovPort, Row>::value;

// A list of rows, and the lookups every reader shares.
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
  // Calls visit(Row{}) for the first row of each uses port, in table order:
  // solvers that share a problem port declare, connect and release it once.
  template <class Visit>
  static void for_each_port(Visit&& visit) {
    const char* seen[size];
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
  // Whether the solver of a code declares its uses port only when a driver
  // asks for it; false for a code no row has.
  static bool on_request_of(int code) {
    bool on_request = false;
    with_code(code, [&](auto row) { on_request = decltype(row)::on_request; });
    return on_request;
  }
  // The words of the rows for which keep(Row{}) holds, in table order.
  template <class Keep>
  static std::vector<const char*> words_where(Keep keep) {
    std::vector<const char*> words;
    for_each([&](auto row) {
      if (keep(row)) words.push_back(decltype(row)::word);
    });
    return words;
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

  // The list of F<Row> for every row, in the same order.
  template <template <class> class F>
  using Map = List<F<Rows>...>;

  // Each row's word and code, in table order, for the store's word tables.
  static constexpr OptionWord words[size] = {{Rows::word, Rows::code}...};
};

using Rows = List<Dense, Band, Diag, Spgmr, Spbcgs, Sptfqmr, Spfgmr, Pcg, Klu>;

}  // namespace linear_solvers
