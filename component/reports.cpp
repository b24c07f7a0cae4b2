// The statistics reports on standard output. The integrator writes the
// numbers into the store's option arrays; the reports read them back. The
// mix of puts, std::cout and printf is the reports' format: std::cout stays
// synchronised with C stdio, so the lines come out in call order.
#include <cstdio>
#include <iostream>

#include "component/Halvane.h"
#include "component/linear_solver_table.h"
#include "component/option_arrays.h"
#include "integrator/cvode_sensitivities.h"

using namespace cvode_classic;

void Halvane::PrintErrorStats() {
  if (!distribution.reports_here()) return;
  const int code = prop->getProp("LinearSolver");
  const OptionArrays options = option_arrays(*prop);
  const long* iopt = options.iopt;
  const double* ropt = options.ropt;

  std::puts("\nError Statistics.. \n");
  std::puts("\nInteger Statistics.. \n");
  std::cout << "NST = " << iopt[NST] << std::endl;
  std::cout << "NFE = " << iopt[NFE] << std::endl;
  std::cout << "NSETUPS = " << iopt[NSETUPS] << std::endl;
  std::cout << "NNI = " << iopt[NNI] << std::endl;
  std::cout << "NCFN = " << iopt[NCFN] << std::endl;
  std::cout << "QU = " << iopt[QU] << std::endl;
  std::cout << "QCUR = " << iopt[QCUR] << std::endl;
  std::cout << "LENRW = " << iopt[LENRW] << std::endl;
  std::cout << "LENIW = " << iopt[LENIW] << std::endl;
  std::puts("\nReal Statistics.. \n");
  std::cout << "HU = " << ropt[HU] << std::endl;
  std::cout << "HCUR = " << ropt[HCUR] << std::endl;
  std::cout << "TCUR = " << ropt[TCUR] << std::endl;
  std::cout << "TOLSF = " << ropt[TOLSF] << std::endl;

  const StatisticsBlock* solver = LinearSolverTable::statistics_of(code);
  if (solver != nullptr) {
    std::puts(solver->header);
    for (int i = 0; i < solver->line_count; ++i) {
      const StatisticsBlock::Line& line = solver->lines[i];
      std::cout << line.label << iopt[line.index] << std::endl;
    }
  }
  long* counters = nullptr;
  int count = 0;
  get_sensitivity_statistics(counters, count);
  if (count == 0) return;
  std::puts("\nSensitivity Statistics.. \n");
  for (int i = 0; i < count; ++i) {
    std::cout << kSensitivityStatisticNames[i] << " = " << counters[i] << std::endl;
  }
}

void Halvane::PrintFinalStats() {
  if (!distribution.reports_here()) return;
  const int code = prop->getProp("LinearSolver");
  const OptionArrays options = option_arrays(*prop);
  const long* iopt = options.iopt;
  const double* ropt = options.ropt;
  const StatisticsBlock* solver = LinearSolverTable::statistics_of(code);

  std::puts("\nFinal Statistics.. \n");
  std::printf("nst = %-6ld nfe  = %-6ld nsetups = %-6ld", iopt[NST], iopt[NFE], iopt[NSETUPS]);
  if (solver != nullptr && solver->final_nje_index >= 0) {
    std::printf("nje = %ld\n", iopt[solver->final_nje_index]);
  } else {
    std::putchar('\n');
  }
  std::printf("nni = %-6ld ncfn = %-6ld netf = %-6ld hu = %e\n \n", iopt[NNI], iopt[NCFN],
              iopt[NETF], ropt[HU]);
  if (solver != nullptr && solver->final_krylov_line) {
    std::printf("npe = %-6ld nli = %-6ld nps = %-6ld ncfl = %-6ld\n \n", iopt[SPGMR_NPE],
                iopt[SPGMR_NLI], iopt[SPGMR_NPS], iopt[SPGMR_NCFL]);
  }
  if (get_num_sensitivities() > 0) {
    SensitivityStatistics sens;
    CVodeGetSensStatistics(cvode_mem, &sens);
    std::printf("nfSe = %-6ld nfeS = %-6ld netfS = %-6ld nsetupsS = %ld\n", sens.nfSe, sens.nfeS,
                sens.netfS, sens.nsetupsS);
    std::printf("nniS = %-6ld ncfnS = %ld\n \n", sens.nniS, sens.nncfS);
  }
}
