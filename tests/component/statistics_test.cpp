// The two reports, byte for byte, for every linear-solver code and one outside the table.
#include <gtest/gtest.h>

#include "harness.h"
#include "support/captured_output.h"

namespace halvane_test {
namespace {

// A component whose option arrays hold known numbers, as if the integrator had written them.
class Reports : public testing::Test {
 protected:
  void SetUp() override {
    props = component.get_PropObj();
    long* iopt = nullptr;
    double* ropt = nullptr;
    int length = 0;
    props->getProp("iopt", iopt, &length);
    props->getProp("ropt", ropt, &length);
    const long integers[] = {123, 4567, 89, 1234567, 0, 3, 5, 4, 310, 50, 21, 22, 23, 24, 25, 26};
    for (int i = 0; i < 16; ++i) iopt[3 + i] = integers[i];
    ropt[3] = 0.0123456789;
    ropt[4] = 2.5e-7;
    ropt[5] = 40.0;
    ropt[6] = 1.0;
  }
  ProbedHalvane component;
  PropObj* props = nullptr;
};

const std::string error_common =
    "\nError Statistics.. \n\n"
    "\nInteger Statistics.. \n\n"
    "NST = 123\n"
    "NFE = 4567\n"
    "NSETUPS = 89\n"
    "NNI = 1234567\n"
    "NCFN = 0\n"
    "QU = 5\n"
    "QCUR = 4\n"
    "LENRW = 310\n"
    "LENIW = 50\n"
    "\nReal Statistics.. \n\n"
    "HU = 0.0123457\n"
    "HCUR = 2.5e-07\n"
    "TCUR = 40\n"
    "TOLSF = 1\n";

const std::string final_first =
    "\nFinal Statistics.. \n\nnst = 123    nfe  = 4567   nsetups = 89    ";
const std::string final_second = "nni = 1234567 ncfn = 0      netf = 3      hu = 1.234568e-02\n \n";

struct ReportCase {
  int code;
  std::string error_tail;
  std::string final_report;
};

const ReportCase report_cases[] = {
    {0, "\nDense Statistics.. \n\nDENSE_NJE = 21\nDENSE_LRW = 22\nDENSE_LIW = 23\n",
     final_first + "nje = 21\n" + final_second},
    {1, "\nBand Statistics.. \n\nBAND_NJE = 21\nBAND_LRW = 22\nBAND_LIW = 23\n",
     final_first + "nje = 21\n" + final_second},
    {2, "\nDiag Statistics.. \n\nDIAG_LRW = 21\nDIAG_LIW = 22\n",
     final_first + "\n" + final_second},
    {3,
     "\nSpgmr Statistics.. \n\nSPGMR_NPE = 21\nSPGMR_NLI = 22\nSPGMR_NPS = 23\n"
     "SPGMR_NCFL = 24\nSPGMR_LRW = 25\nSPGMR_LIW = 26\n",
     final_first + "\n" + final_second +
         "npe = 21     nli = 22     nps = 23     ncfl = 24    \n \n"},
    {-1, "", final_first + "\n" + final_second},
};

TEST_F(Reports, ErrorStatisticsForEachLinearSolverCode) {
  for (const ReportCase& c : report_cases) {
    SCOPED_TRACE(c.code);
    props->setProp("LinearSolver", c.code);
    const CapturedOutput output = capture_output([&] { component.PrintErrorStats(); });
    EXPECT_EQ(output.out, error_common + c.error_tail);
    EXPECT_EQ(output.err, "");
  }
}

TEST_F(Reports, FinalStatisticsForEachLinearSolverCode) {
  for (const ReportCase& c : report_cases) {
    SCOPED_TRACE(c.code);
    props->setProp("LinearSolver", c.code);
    const CapturedOutput output = capture_output([&] { component.PrintFinalStats(); });
    EXPECT_EQ(output.out, c.final_report);
    EXPECT_EQ(output.err, "");
  }
}

TEST_F(Reports, FreePrintsTheFinalStatisticsOnlyWhenAskedEvenWithoutAnIntegrator) {
  props->setProp("LinearSolver", 2);
  EXPECT_EQ(capture_output([&] { component.free(); }).out, report_cases[2].final_report);
  // Twice in a row: nothing is freed twice, the report comes again.
  EXPECT_EQ(capture_output([&] { component.free(); }).out, report_cases[2].final_report);
  props->setProp("PrintStats", 0);
  EXPECT_EQ(capture_output([&] { component.free(); }).out, "");
  // Nothing goes to standard error either.
  props->setProp("PrintStats", 1);
  EXPECT_EQ(capture_output([&] { component.free(); }).err, "");
}

TEST_F(Reports, FreeAfterAnIntegrationReportsTheIntegratorsOwnCounts) {
  Harness h;
  h.connect("DenseJacobian", new DenseProblem);
  h.configure(3, "DENSE");
  h.props().setProp("UseDefaultJac", 0);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  ASSERT_EQ(h.port->solve(1.0), 0);
  long* iopt = nullptr;
  double* ropt = nullptr;
  int length = 0;
  h.props().getProp("iopt", iopt, &length);
  h.props().getProp("ropt", ropt, &length);
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "\nFinal Statistics.. \n\nnst = %-6ld nfe  = %-6ld nsetups = %-6ldnje = %ld\n"
                "nni = %-6ld ncfn = %-6ld netf = %-6ld hu = %e\n \n",
                iopt[3], iopt[4], iopt[5], iopt[13], iopt[6], iopt[7], iopt[8], ropt[3]);
  EXPECT_GT(iopt[3], 0);
  EXPECT_GT(iopt[13], 0);
  EXPECT_EQ(capture_output([&] { h.port->free(); }).out, expected);
}

}  // namespace
}  // namespace halvane_test
