// The Krylov solvers besides SPGMR, and a problem's own Jacobian-times-vector
// product, through the classic layer and through SUNDIALS called directly:
// the same solutions to the bit and the same counters.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <sunlinsol/sunlinsol_pcg.h>
#include <sunlinsol/sunlinsol_spbcgs.h>
#include <sunlinsol/sunlinsol_spfgmr.h>
#include <sunlinsol/sunlinsol_sptfqmr.h>

#include "error_file.h"
#include "integrator/messages.h"
#include "problems.h"
#include "runs.h"

namespace integrator_test {
namespace {

namespace cc = cvode_classic;
namespace msg = cvode_classic::messages;

// Each time is a product and not a running sum, so rounding does not build up. evenly(0.02, 10)
// gives 0.02, 0.04 and so on up to about 0.2.
std::vector<double> evenly(double step, int count) {
  std::vector<double> t;
  for (int k = 1; k <= count; ++k) t.push_back(step * k);
  return t;
}

// The four preconditioner callbacks only translate arguments into calls of the same
// HeatPreconditioner methods. Both runs therefore do the same arithmetic, and a difference in
// their results comes from the layer.
int classic_precond(int, double, N_Vector y, N_Vector, int jok, int* jcur, double gamma, N_Vector,
                    double, double, long*, void* data, N_Vector, N_Vector, N_Vector) {
  return static_cast<HeatPreconditioner*>(data)->setup(cc::N_VData(y), jok, jcur, gamma);
}
int classic_psolve(int, double, N_Vector, N_Vector, N_Vector, double, N_Vector, double, long*,
                   N_Vector r, int lr, void* data, N_Vector z) {
  return static_cast<HeatPreconditioner*>(data)->solve(cc::N_VData(r), cc::N_VData(z), lr);
}
// The user data of the reference integrator is the preconditioner itself, so the right-hand side
// and both preconditioner callbacks receive the same pointer.
int reference_precond(sunrealtype, N_Vector y, N_Vector, sunbooleantype jok, sunbooleantype* jcur,
                      sunrealtype gamma, void* data) {
  return static_cast<HeatPreconditioner*>(data)->setup(NV_DATA_S(y), jok, jcur, gamma);
}
int reference_psolve(sunrealtype, N_Vector, N_Vector, N_Vector r, N_Vector z, sunrealtype,
                     sunrealtype, int lr, void* data) {
  return static_cast<HeatPreconditioner*>(data)->solve(NV_DATA_S(r), NV_DATA_S(z), lr);
}

// J v of the heat problem: the diffusion of v (f's linear part) minus 3 u^2 v.
void heat_jv(const double* v, double* jv, const double* u) {
  const long n = kHeatM * kHeatM;
  // The right-hand side is the diffusion minus the cube, so applying it to v gives the diffusion
  // of v minus v^3. The loop adds v^3 back and subtracts 3 u^2 v. For u = 2 and v = 0.5 the
  // reaction part is -0.125 + 0.125 - 6 = -6.
  heat_rhs(0.0, v, jv, n, nullptr);
  for (long k = 0; k < n; ++k) jv[k] += v[k] * v[k] * v[k] - 3.0 * u[k] * u[k] * v[k];
}
// Counted on the classic side only, as the reference's number comes from SUNDIALS.
int jv_calls = 0;
int classic_jtimes(int, N_Vector v, N_Vector Jv, double, N_Vector y, N_Vector, void*, N_Vector) {
  ++jv_calls;
  heat_jv(cc::N_VData(v), cc::N_VData(Jv), cc::N_VData(y));
  return 0;
}
// Uses the same product as the classic callback, so the two iterations can agree to the bit.
int reference_jtimes(N_Vector v, N_Vector Jv, sunrealtype, N_Vector y, N_Vector, void*, N_Vector) {
  heat_jv(NV_DATA_S(v), NV_DATA_S(Jv), NV_DATA_S(y));
  return 0;
}

// Describes one solver from both sides: attach makes the classic call with its preconditioner, and
// reference builds the matching SUNDIALS solver. The two must be set up alike, or the comparison
// of bits and counters fails.
struct KrylovCase {
  const char* name;
  int pretype;
  bool own_jtimes;
  // The classic call, and SUNDIALS' solver for the reference.
  int (*attach)(void* mem, int pretype, HeatPreconditioner* pre);
  // The solver returned belongs to the caller, which has to free it after the integrator.
  SUNLinearSolver (*reference)(N_Vector y, int pretype, SUNContext ctx);
};
// Test output names the case, not the bytes of the record.
void PrintTo(const KrylovCase& c, std::ostream* os) { *os << c.name; }

// The classic calls pass 0 for the Krylov dimension and 0.0 for delta, asking for the defaults,
// while the SUNDIALS constructors are given the dimension 5 outright. The runs match only as long
// as the layer's default is 5 as well.
const KrylovCase krylov_cases[] = {
    {"SpbcgsLeft", cc::LEFT, false,
     [](void* m, int p, HeatPreconditioner* pre) {
       return cc::CVSpbcg(m, p, 0, 0.0, classic_precond, classic_psolve, pre);
     },
     [](N_Vector y, int p, SUNContext c) { return SUNLinSol_SPBCGS(y, p, 5, c); }},
    {"SptfqmrRight", cc::RIGHT, false,
     [](void* m, int p, HeatPreconditioner* pre) {
       return cc::CVSptfqmr(m, p, 0, 0.0, classic_precond, classic_psolve, pre);
     },
     [](N_Vector y, int p, SUNContext c) { return SUNLinSol_SPTFQMR(y, p, 5, c); }},
    {"SpfgmrRight", cc::RIGHT, false,
     [](void* m, int p, HeatPreconditioner* pre) {
       return cc::CVSpfgmr(m, p, cc::MODIFIED_GS, 0, 0, 0.0, classic_precond, classic_psolve, pre);
     },
     [](N_Vector y, int p, SUNContext c) {
       SUNLinearSolver ls = SUNLinSol_SPFGMR(y, p, 5, c);
       // The orthogonalization is not an argument of the constructor, so it is set separately to
       // match the MODIFIED_GS of the classic call.
       SUNLinSol_SPFGMRSetGSType(ls, SUN_MODIFIED_GS);
       return ls;
     }},
    {"PcgBoth", cc::BOTH, false,
     [](void* m, int p, HeatPreconditioner* pre) {
       return cc::CVPcg(m, p, 0, 0.0, classic_precond, classic_psolve, pre);
     },
     [](N_Vector y, int p, SUNContext c) { return SUNLinSol_PCG(y, p, 5, c); }},
    {"SpbcgsOwnJacTimes", cc::LEFT, true,
     [](void* m, int p, HeatPreconditioner* pre) {
       return cc::CVSpbcg(m, p, 0, 0.0, classic_precond, classic_psolve, pre);
     },
     [](N_Vector y, int p, SUNContext c) { return SUNLinSol_SPBCGS(y, p, 5, c); }},
    {"PcgOwnJacTimes", cc::BOTH, true,
     [](void* m, int p, HeatPreconditioner* pre) {
       return cc::CVPcg(m, p, 0, 0.0, classic_precond, classic_psolve, pre);
     },
     [](N_Vector y, int p, SUNContext c) { return SUNLinSol_PCG(y, p, 5, c); }},
};

class KrylovHeat : public ::testing::TestWithParam<KrylovCase> {};

// Solves the heat problem once through the layer and once with SUNDIALS directly, then compares
// solutions and counters.
TEST_P(KrylovHeat, MatchesSundials) {
  const KrylovCase& c = GetParam();
  const std::vector<double> u0 = heat_initial();
  const Method m = heat_method();
  // Each run has its own preconditioner, because the object counts its calls and keeps state
  // between setup and solve. The pretype has to be the same in both and equal to the side given to
  // the solver.
  HeatPreconditioner classic_pre, reference_pre;
  classic_pre.pretype = reference_pre.pretype = c.pretype;
  ClassicRun classic(classic_rhs<heat_rhs>, nullptr, 0.0, u0, m);
  ASSERT_EQ(c.attach(classic.mem(), c.pretype, &classic_pre), cc::LIN_SUCCESS);
  jv_calls = 0;
  // The product can be set only after a Krylov solver is attached; the refusal cases below show
  // what happens otherwise.
  if (c.own_jtimes) {
    ASSERT_EQ(cc::CVSpilsSetJacTimesVecFn(classic.mem(), classic_jtimes, nullptr), cc::LIN_SUCCESS);
  }

  // Freed after the reference's integrator, which refers to it.
  struct Solver {
    SUNLinearSolver ls = nullptr;
    ~Solver() { SUNLinSolFree(ls); }
  } solver;
  ReferenceRun reference(reference_rhs<heat_rhs>, &reference_pre, 0.0, u0, m);
  solver.ls = c.reference(reference.y(), c.pretype, reference.y()->sunctx);
  SUNLinearSolver ls = solver.ls;
  // The matrix is null because these solvers need only products with the Jacobian. The solver has
  // to be attached before the preconditioner and the product, which SUNDIALS stores with it.
  ASSERT_EQ(CVodeSetLinearSolver(reference.mem(), ls, nullptr), CVLS_SUCCESS);
  ASSERT_EQ(CVodeSetPreconditioner(reference.mem(), reference_precond, reference_psolve),
            CVLS_SUCCESS);
  if (c.own_jtimes) {
    // The null argument is the optional setup function for the product, which this problem has no
    // use for.
    ASSERT_EQ(CVodeSetJacTimes(reference.mem(), nullptr, reference_jtimes), CVLS_SUCCESS);
  }

  const Outcome a = classic.run(evenly(0.02, 10));
  const Outcome b = reference.run(evenly(0.02, 10));
  EXPECT_EQ(a.last_result, cc::SUCCESS);
  long nfe_ls = 0, npe = 0, nli = 0, nps = 0, ncfl = 0, njtv = 0;
  CVodeGetNumLinRhsEvals(reference.mem(), &nfe_ls);
  CVodeGetNumPrecEvals(reference.mem(), &npe);
  CVodeGetNumLinIters(reference.mem(), &nli);
  CVodeGetNumPrecSolves(reference.mem(), &nps);
  CVodeGetNumLinConvFails(reference.mem(), &ncfl);
  CVodeGetNumJtimesEvals(reference.mem(), &njtv);
  // The right-hand sides spent on difference quotients are added to a copy, since the classic
  // counter includes them. If the integrator made 100 evaluations and the linear solver 40, the
  // layer must report 140.
  Outcome with_ls = b;
  with_ls.nfe += nfe_ls;  // the reference's run counts only its own solver's
  expect_same_run(a, with_ls);
  EXPECT_EQ(classic.iopt()[cc::SPGMR_NPE], npe);
  EXPECT_EQ(classic.iopt()[cc::SPGMR_NLI], nli);
  EXPECT_EQ(classic.iopt()[cc::SPGMR_NPS], nps);
  EXPECT_EQ(classic.iopt()[cc::SPGMR_NCFL], ncfl);
  // Rules out a match of zeros, which would say nothing about the solver.
  EXPECT_GT(nli, 0);
  EXPECT_EQ(classic_pre.solve_calls, reference_pre.solve_calls);
  if (c.own_jtimes) {
    // Each product that SUNDIALS counts must be one call of the problem's function. With its own
    // product no right-hand side may be spent on the linear solver; without it some must be.
    EXPECT_EQ(jv_calls, njtv);
    EXPECT_GT(jv_calls, 0);
    EXPECT_EQ(nfe_ls, 0);  // no difference quotients
  } else {
    EXPECT_GT(nfe_ls, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, KrylovHeat, ::testing::ValuesIn(krylov_cases),
                         [](const ::testing::TestParamInfo<KrylovCase>& info) {
                           return std::string(info.param.name);
                         });

// Each refusal: the result and the one line on the error file.
struct KrylovRefusal {
  const char* name;
  // The whole call under test, given a live integrator. It returns the code that is compared with
  // result.
  int (*call)(void* mem);
  int result;
  std::string line;
};
// Test output names the case, not the bytes of the record.
void PrintTo(const KrylovRefusal& c, std::ostream* os) { *os << c.name; }

// The arguments other than the one being refused are valid or null, so the expected line names a
// single cause. In the CVSpfgmr calls the third argument is gstype and the fifth maxrs.
const KrylovRefusal krylov_refusals[] = {
    {"SpbcgBadPretype",
     [](void* m) { return cc::CVSpbcg(m, 4, 0, 0.0, nullptr, nullptr, nullptr); },
     cc::LIN_ILL_INPUT, "CVSpbcg: pretype must be NONE, LEFT, RIGHT or BOTH.\n"},
    {"SptfqmrNegativeDelta",
     [](void* m) { return cc::CVSptfqmr(m, 0, 0, -1.0, nullptr, nullptr, nullptr); },
     cc::LIN_ILL_INPUT, "CVSptfqmr: delta < 0 illegal.\n"},
    {"SpfgmrBadGstype",
     [](void* m) { return cc::CVSpfgmr(m, 0, 2, 0, 0, 0.0, nullptr, nullptr, nullptr); },
     cc::LIN_ILL_INPUT, "CVSpfgmr: gstype must be MODIFIED_GS or CLASSICAL_GS.\n"},
    {"SpfgmrNegativeMaxrs",
     [](void* m) { return cc::CVSpfgmr(m, 0, 0, 0, -1, 0.0, nullptr, nullptr, nullptr); },
     cc::LIN_ILL_INPUT, "CVSpfgmr: maxrs < 0 illegal.\n"},
    {"PcgBadPretype", [](void* m) { return cc::CVPcg(m, -1, 0, 0.0, nullptr, nullptr, nullptr); },
     cc::LIN_ILL_INPUT, "CVPcg: pretype must be NONE, LEFT, RIGHT or BOTH.\n"},
    {"JacTimesWithADirectSolver",
     [](void* m) {
       // A direct solver is attached first so that the integrator has a linear solver, just not a
       // Krylov one. Its result is ignored because only the second call is under test.
       cc::CVDense(m, nullptr, nullptr);
       return cc::CVSpilsSetJacTimesVecFn(m, classic_jtimes, nullptr);
     },
     cc::LIN_ILL_INPUT, std::string(msg::kJacTimesNoKrylov) + "\n"},
};

class KrylovRefusals : public ::testing::TestWithParam<KrylovRefusal> {};

// Every case gets a fresh integrator and error file, so neither an attached solver nor a message
// can carry over from one case to the next.
TEST_P(KrylovRefusals, GiveTheirResultAndOneLine) {
  ErrorFile errfp;
  ClassicRun run(classic_rhs<heat_rhs>, nullptr, 0.0, heat_initial(), heat_method(), errfp.get());
  EXPECT_EQ(GetParam().call(run.mem()), GetParam().result);
  EXPECT_EQ(errfp.contents(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Each, KrylovRefusals, ::testing::ValuesIn(krylov_refusals),
                         [](const ::testing::TestParamInfo<KrylovRefusal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace integrator_test
