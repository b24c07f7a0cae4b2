// Every vector SUNDIALS clones is taken from a reserve the layer had before
// the call: a clone that failed inside SUNDIALS would end the process, so none
// may be made outside one, for any method, iteration, tolerance kind and
// linear solver, at creation, attachment, the first and later steps and
// interpolation; and no reserve holds more than the call clones.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "integrator/clone_reserve.h"
#include "integrator/cvode_classic.h"
#include "problems.h"
#include "support/captured_output.h"

namespace integrator_test {
namespace {

namespace cc = cvode_classic;
using cvode_classic::detail::unreserved_clones;
using cvode_classic::detail::untaken_reserved_clones;

struct Configuration {
  const char* name;
  int lmm, iter, itol;
  int solver;  // 0 dense, 1 band, 2 diag, 3 SPGMR
  int maxl;
};

void PrintTo(const Configuration& c, std::ostream* out) { *out << c.name; }

std::vector<Configuration> configurations() {
  std::vector<Configuration> all;
  const char* solvers[] = {"Dense", "Band", "Diag", "Spgmr"};
  for (int lmm : {cc::ADAMS, cc::BDF})
    for (int iter : {cc::FUNCTIONAL, cc::NEWTON})
      for (int itol : {cc::SS, cc::SV})
        for (int solver = 0; solver < 4; ++solver) {
          static std::vector<std::string> names;
          names.push_back(std::string(lmm == cc::ADAMS ? "Adams" : "Bdf") +
                          (iter == cc::NEWTON ? "Newton" : "Functional") +
                          (itol == cc::SS ? "Scalar" : "Vector") + solvers[solver]);
          all.push_back({names.back().c_str(), lmm, iter, itol, solver, 0});
        }
  all.push_back({"BdfNewtonVectorSpgmrMaxlAboveN", cc::BDF, cc::NEWTON, cc::SV, 3, 1000});
  return all;
}

class CloneReserve : public ::testing::TestWithParam<Configuration> {};

TEST_P(CloneReserve, NoCloneIsMadeOutsideAReserve) {
  const Configuration& c = GetParam();
  const long before = unreserved_clones();
  const long untaken_before = untaken_reserved_clones();
  const long n = kDecayN;
  N_Vector y0 = cc::N_VNew(n, nullptr);
  N_Vector y = cc::N_VNew(n, nullptr);
  N_Vector abstol = cc::N_VNew(n, nullptr);
  ASSERT_TRUE(y0 && y && abstol);
  for (long i = 0; i < n; ++i) {
    cc::N_VData(y0)[i] = 1.0;
    cc::N_VData(abstol)[i] = 1e-8;
  }
  double reltol = 1e-6, abstol_s = 1e-8;
  void* mem = cc::CVodeMalloc(
      static_cast<int>(n), classic_rhs<decay_rhs>, 0.0, y0, c.lmm, c.iter, c.itol, &reltol,
      c.itol == cc::SS ? static_cast<void*>(&abstol_s) : static_cast<void*>(abstol), nullptr,
      nullptr, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(unreserved_clones() - before, 0) << "creation";
  int attached = -1;
  switch (c.solver) {
    case 0:
      attached = cc::CVDense(mem, nullptr, nullptr);
      break;
    case 1:
      attached = cc::CVBand(mem, 1, 1, nullptr, nullptr);
      break;
    case 2:
      attached = cc::CVDiag(mem);
      break;
    default:
      attached =
          cc::CVSpgmr(mem, cc::NONE, cc::MODIFIED_GS, c.maxl, 0.0, nullptr, nullptr, nullptr);
      break;
  }
  EXPECT_EQ(attached, cc::LIN_SUCCESS);
  EXPECT_EQ(unreserved_clones() - before, 0) << "attachment";
  double t = 0.0;
  EXPECT_EQ(cc::CVode(mem, 1.0, y, &t, cc::NORMAL), cc::SUCCESS);
  EXPECT_EQ(unreserved_clones() - before, 0) << "first solve";
  EXPECT_EQ(cc::CVode(mem, 2.0, y, &t, cc::NORMAL), cc::SUCCESS);
  EXPECT_EQ(cc::CVodeDky(mem, t, 1, abstol), cc::OKAY);
  EXPECT_EQ(unreserved_clones() - before, 0) << "later solves and interpolation";
  EXPECT_EQ(untaken_reserved_clones() - untaken_before, 0) << "more reserved than cloned";
  cc::CVodeFree(mem);
  for (N_Vector v : {y0, y, abstol}) cc::N_VFree(v);
}

INSTANTIATE_TEST_SUITE_P(EachConfiguration, CloneReserve, ::testing::ValuesIn(configurations()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace integrator_test
