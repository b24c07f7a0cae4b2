// Where each linear solver's statistics block lies in iopt: the positions of
// its report lines, in report order. The layer fills exactly these positions
// (linear_solver_kinds.cpp pairs them with SUNDIALS' getters), so a report
// that takes its positions from here cannot drift from what is written.
#pragma once

#include "integrator/classic_codes.h"

namespace cvode_classic {

struct StatisticsPositions {
  static constexpr int max_count = 6;
  // The solver's counters, then its work space in reals and in integers,
  // which are always the last two.
  int position[max_count];
  int count;
  // Its count of Jacobian evaluations (the final statistics' "nje"); -1 for
  // a solver that counts none.
  int nje;
};

namespace statistics_positions {

inline constexpr StatisticsPositions dense = {{DENSE_NJE, DENSE_LRW, DENSE_LIW}, 3, DENSE_NJE};
inline constexpr StatisticsPositions band = {{BAND_NJE, BAND_LRW, BAND_LIW}, 3, BAND_NJE};
inline constexpr StatisticsPositions diag = {{DIAG_LRW, DIAG_LIW}, 2, -1};
inline constexpr StatisticsPositions klu = {{KLU_NJE, KLU_LRW, KLU_LIW}, 3, KLU_NJE};
// Every Krylov solver fills the SPGMR block.
inline constexpr StatisticsPositions krylov = {
    {SPGMR_NPE, SPGMR_NLI, SPGMR_NPS, SPGMR_NCFL, SPGMR_LRW, SPGMR_LIW}, 6, -1};
inline constexpr StatisticsPositions spgmr = krylov;
inline constexpr StatisticsPositions spbcgs = krylov;
inline constexpr StatisticsPositions sptfqmr = krylov;
inline constexpr StatisticsPositions spfgmr = krylov;
inline constexpr StatisticsPositions pcg = krylov;

}  // namespace statistics_positions
}  // namespace cvode_classic
