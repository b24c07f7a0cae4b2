// What the component does with each linear solver: the field that holds its
// problem port, the attach call with the properties it reads, and where its
// block of the statistics reports takes its numbers from. The names (word,
// code, port, right-hand side, labels) are the solver's row in
// ports/linear_solver_names.h, which each row here extends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "bridge/callbacks.h"
#include "component/Halvane.h"
#include "integrator/cvode_classic.h"
#include "ports/CallbackData.h"
#include "ports/PropObj.h"
#include "ports/linear_solver_names.h"
#include "properties/property_schema.h"

// A solver's block of the statistics reports: its labels and the iopt
// positions they print.
struct StatisticsBlock {
  // One value line of the error statistics: label, then iopt[index].
  struct Line {
    const char* label;
    int index;
  };
  static constexpr int max_lines = linear_solvers::StatisticsNames::max_lines;

  const char* header;  // heads the block in the error statistics
  Line lines[max_lines];
  int line_count;
  // Final statistics: the iopt index of "nje", which ends the first line, or -1;
  // and whether a line of Krylov counts follows.
  int final_nje_index;
  bool final_krylov_line;
};

// The block of a solver's names with the positions its lines print.
template <class Names, std::size_t K>
constexpr StatisticsBlock statistics_block(const int (&positions)[K], int final_nje_index,
                                           bool final_krylov_line) {
  StatisticsBlock block{
      Names::statistics.header, {}, static_cast<int>(K), final_nje_index, final_krylov_line};
  for (std::size_t i = 0; i < K; ++i) block.lines[i] = {Names::statistics.labels[i], positions[i]};
  return block;
}

// A row whose problem port is declared only when a driver asks for it (not
// by setServices, which declares what it always declared), and whose bad
// input makes setup refuse rather than leave an integrator without a linear
// solver.
template <class Row>
struct OnRequest : std::integral_constant<bool, Row::on_request> {};

struct LinearSolverTable {
  // The component field that holds each kind of problem port, by its type.
  static constexpr DensePort* Halvane::*field_for(DensePort*) { return &Halvane::dense_port; }
  static constexpr BandPort* Halvane::*field_for(BandPort*) { return &Halvane::band_port; }
  static constexpr DiagPort* Halvane::*field_for(DiagPort*) { return &Halvane::diag_port; }
  static constexpr SpgmrPort* Halvane::*field_for(SpgmrPort*) { return &Halvane::spgmr_port; }
  static constexpr SparsePort* Halvane::*field_for(SparsePort*) { return &Halvane::sparse_port; }

  // The statistics positions of the direct solvers, of the diagonal one and
  // of every Krylov method.
  static constexpr int direct_positions[] = {cvode_classic::DENSE_NJE, cvode_classic::DENSE_LRW,
                                             cvode_classic::DENSE_LIW};
  static constexpr int diag_positions[] = {cvode_classic::DIAG_LRW, cvode_classic::DIAG_LIW};
  static constexpr int krylov_positions[] = {cvode_classic::SPGMR_NPE, cvode_classic::SPGMR_NLI,
                                             cvode_classic::SPGMR_NPS, cvode_classic::SPGMR_NCFL,
                                             cvode_classic::SPGMR_LRW, cvode_classic::SPGMR_LIW};

  // The row of a solver: its names, the field of its port, and its attach call
  // (the integrator call with the properties it reads) in `Attach`.
  template <class Names, class Attach, const StatisticsBlock& Block>
  struct Row : Names {
    static constexpr typename Names::Port* Halvane::*field =
        field_for(static_cast<typename Names::Port*>(nullptr));
    static constexpr auto attach = &Attach::attach;
    static constexpr const StatisticsBlock& statistics = Block;
  };

  struct AttachDense {
    static int attach(PropObj& prop, void* cvode_mem, bool own_jacobian, CallbackData* jac_data) {
      const int kernels =
          cvode_classic::CVSetDirectKernels(cvode_mem, prop.getProp("LinearAlgebra"));
      if (kernels != cvode_classic::LIN_SUCCESS) return kernels;
      // Without a Jacobian function the integrator builds difference quotients from f.
      return cvode_classic::CVDense(cvode_mem, own_jacobian ? my_Dense_Jac : nullptr, jac_data);
    }
  };
  struct AttachBand {
    static int attach(PropObj& prop, void* cvode_mem, bool own_jacobian, CallbackData* jac_data) {
      const int kernels =
          cvode_classic::CVSetDirectKernels(cvode_mem, prop.getProp("LinearAlgebra"));
      if (kernels != cvode_classic::LIN_SUCCESS) return kernels;
      const int mlower = prop.getProp("mlower");
      const int mupper = prop.getProp("mupper");
      return cvode_classic::CVBand(cvode_mem, mupper, mlower, own_jacobian ? my_Band_Jac : nullptr,
                                   jac_data);
    }
  };
  struct AttachDiag {
    static int attach(PropObj&, void* cvode_mem, bool, CallbackData*) {
      return cvode_classic::CVDiag(cvode_mem);
    }
  };
  struct AttachSpgmr {
    static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
      double delta = 0.0;
      prop.getProp("delta", delta);
      // Held to the record's range; below it, 0, as a negative value meant the
      // default before. The integrator bounds it by N.
      const int maxl = std::clamp(prop.getProp("maxl"), 0,
                                  static_cast<int>(properties::schema_row("maxl").upper));
      const int gs_type = prop.getProp("gs_type");
      const int pretype = prop.getProp("pretype");
      // maxl 0 and delta 0.0 are passed as they are: they leave the choice to the integrator.
      return cvode_classic::CVSpgmr(cvode_mem, pretype, gs_type, maxl, delta, my_Precond, my_Psolve,
                                    jac_data);
    }
  };
  // The other Krylov methods read the keys of SPGMR's that mean the same to them.
  struct AttachSpbcgs {
    static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
      double delta = 0.0;
      prop.getProp("delta", delta);
      const int maxl = prop.getProp("maxl");
      const int pretype = prop.getProp("pretype");
      return cvode_classic::CVSpbcg(cvode_mem, pretype, maxl, delta, my_Precond, my_Psolve,
                                    jac_data);
    }
  };
  struct AttachSptfqmr {
    static int attach(PropObj& prop, void* cvode_mem, bool, CallbackData* jac_data) {
      double delta = 0.0;
      prop.getProp("delta", delta);
      const int maxl = prop.getProp("maxl");
      const int pretype = prop.getProp("pretype");
      return cvode_classic::CVSptfqmr(cvode_mem, pretype, maxl, delta, my_Precond, my_Psolve,
                                      jac_data);
    }
  };
  struct AttachSpfgmr {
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
  struct AttachPcg {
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
  struct AttachKlu {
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
  };

  static constexpr StatisticsBlock dense_statistics =
      statistics_block<linear_solvers::Dense>(direct_positions, cvode_classic::DENSE_NJE, false);
  static constexpr StatisticsBlock band_statistics =
      statistics_block<linear_solvers::Band>(direct_positions, cvode_classic::BAND_NJE, false);
  static constexpr StatisticsBlock diag_statistics =
      statistics_block<linear_solvers::Diag>(diag_positions, -1, false);
  static constexpr StatisticsBlock spgmr_statistics =
      statistics_block<linear_solvers::Spgmr>(krylov_positions, -1, true);
  static constexpr StatisticsBlock spbcgs_statistics =
      statistics_block<linear_solvers::Spbcgs>(krylov_positions, -1, true);
  static constexpr StatisticsBlock sptfqmr_statistics =
      statistics_block<linear_solvers::Sptfqmr>(krylov_positions, -1, true);
  static constexpr StatisticsBlock spfgmr_statistics =
      statistics_block<linear_solvers::Spfgmr>(krylov_positions, -1, true);
  static constexpr StatisticsBlock pcg_statistics =
      statistics_block<linear_solvers::Pcg>(krylov_positions, -1, true);
  static constexpr StatisticsBlock klu_statistics =
      statistics_block<linear_solvers::Klu>(direct_positions, cvode_classic::KLU_NJE, false);

  using Dense = Row<linear_solvers::Dense, AttachDense, dense_statistics>;
  using Band = Row<linear_solvers::Band, AttachBand, band_statistics>;
  using Diag = Row<linear_solvers::Diag, AttachDiag, diag_statistics>;
  using Spgmr = Row<linear_solvers::Spgmr, AttachSpgmr, spgmr_statistics>;
  using Spbcgs = Row<linear_solvers::Spbcgs, AttachSpbcgs, spbcgs_statistics>;
  using Sptfqmr = Row<linear_solvers::Sptfqmr, AttachSptfqmr, sptfqmr_statistics>;
  using Spfgmr = Row<linear_solvers::Spfgmr, AttachSpfgmr, spfgmr_statistics>;
  using Pcg = Row<linear_solvers::Pcg, AttachPcg, pcg_statistics>;
  using Klu = Row<linear_solvers::Klu, AttachKlu, klu_statistics>;

  // The rows in table order: the order of the uses ports that setServices
  // declares and of their release.
  using Rows = linear_solvers::List<Dense, Band, Diag, Spgmr, Spbcgs, Sptfqmr, Spfgmr, Pcg, Klu>;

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
    const StatisticsBlock* block = nullptr;
    with_code(code, [&](auto row) { block = &decltype(row)::statistics; });
    return block;
  }
};
