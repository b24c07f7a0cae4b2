// No allocation on the stepping path: global operator new and (outside the
// address sanitizer, which owns malloc) malloc are replaced by counting
// versions, and a CVode call after the first must make no allocation at all,
// whatever linear solver serves it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "integrator/cvode_classic.h"
#include "problems.h"
#include "runs.h"

#if defined(__SANITIZE_ADDRESS__)
#define INTEGRATOR_TEST_COUNTS_MALLOC 0
#else
#define INTEGRATOR_TEST_COUNTS_MALLOC 1
#endif

namespace {
bool counting = false;
long new_calls = 0;
long malloc_calls = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++new_calls;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (counting) ++new_calls;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++new_calls;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++new_calls;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if INTEGRATOR_TEST_COUNTS_MALLOC
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  if (counting) ++malloc_calls;
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  if (counting) ++malloc_calls;
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  if (counting) ++malloc_calls;
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace integrator_test {
namespace {

namespace cc = cvode_classic;

int heat_precond(int, double, N_Vector y, N_Vector, int jok, int* jcur, double gamma, N_Vector,
                 double, double, long*, void* data, N_Vector, N_Vector, N_Vector) {
  return static_cast<HeatPreconditioner*>(data)->setup(cc::N_VData(y), jok, jcur, gamma);
}
int heat_psolve(int, double, N_Vector, N_Vector, N_Vector, double, N_Vector, double, long*,
                N_Vector r, int lr, void* data, N_Vector z) {
  return static_cast<HeatPreconditioner*>(data)->solve(cc::N_VData(r), cc::N_VData(z), lr);
}

long rhs_calls = 0;
template <RhsCore F>
void counted_rhs(int N, double t, N_Vector y, N_Vector ydot, void* data) {
  ++rhs_calls;
  classic_rhs<F>(N, t, y, ydot, data);
}

struct Configuration {
  const char* name;
  std::function<std::unique_ptr<ClassicRun>(HeatPreconditioner&)> make;
  double first_tout;
  double second_tout;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const Configuration& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<ClassicRun> robertson(std::function<void(void*)> attach) {
  auto run = std::make_unique<ClassicRun>(counted_rhs<robertson_rhs>, nullptr, 0.0,
                                          std::vector<double>{1.0, 0.0, 0.0}, robertson_method());
  attach(run->mem());
  return run;
}

class NoAllocation : public ::testing::TestWithParam<Configuration> {};

TEST_P(NoAllocation, InACVodeCallAfterTheFirst) {
  const Configuration& c = GetParam();
  HeatPreconditioner pre;
  pre.pretype = cc::LEFT;
  std::unique_ptr<ClassicRun> run = c.make(pre);
  ASSERT_NE(run->mem(), nullptr);
  double t = 0.0;
  ASSERT_EQ(cc::CVode(run->mem(), c.first_tout, run->y(), &t, cc::NORMAL), cc::SUCCESS);
  rhs_calls = 0;
  new_calls = malloc_calls = 0;
  counting = true;
  const int result = cc::CVode(run->mem(), c.second_tout, run->y(), &t, cc::NORMAL);
  counting = false;
  EXPECT_EQ(result, cc::SUCCESS);
  EXPECT_GT(rhs_calls, 20);
  EXPECT_EQ(new_calls, 0);
  EXPECT_EQ(malloc_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachLinearSolver, NoAllocation,
    ::testing::Values(
        Configuration{"DenseOwnJacobian",
                      [](HeatPreconditioner&) {
                        return robertson([](void* m) {
                          cc::CVDense(m, classic_dense_jac<robertson_jac>, nullptr);
                        });
                      },
                      0.4, 4e5},
        Configuration{"Band",
                      [](HeatPreconditioner&) {
                        auto run = std::make_unique<ClassicRun>(
                            counted_rhs<advection_diffusion_rhs>, nullptr, 0.0,
                            advection_diffusion_initial(), advection_diffusion_method());
                        cc::CVBand(run->mem(), kAdvectionMy, kAdvectionMy,
                                   classic_band_jac<advection_diffusion_jac>, nullptr);
                        return run;
                      },
                      0.1, 1.0},
        Configuration{"SpgmrPreconditioned",
                      [](HeatPreconditioner& pre) {
                        auto run = std::make_unique<ClassicRun>(counted_rhs<heat_rhs>, nullptr, 0.0,
                                                                heat_initial(), heat_method());
                        cc::CVSpgmr(run->mem(), cc::LEFT, cc::MODIFIED_GS, 0, 0.0, heat_precond,
                                    heat_psolve, &pre);
                        return run;
                      },
                      0.02, 0.2},
        Configuration{"Diag",
                      [](HeatPreconditioner&) {
                        Method m;
                        m.reltol = 1e-6;
                        m.abstol = {1e-10};
                        auto run =
                            std::make_unique<ClassicRun>(counted_rhs<decay_rhs>, nullptr, 0.0,
                                                         std::vector<double>(kDecayN, 1.0), m);
                        cc::CVDiag(run->mem());
                        return run;
                      },
                      0.1, 1.0},
        Configuration{"FunctionalAdams",
                      [](HeatPreconditioner&) {
                        Method m;
                        m.lmm = cc::ADAMS;
                        m.iter = cc::FUNCTIONAL;
                        m.reltol = 1e-6;
                        m.abstol = {1e-8};
                        return std::make_unique<ClassicRun>(counted_rhs<van_der_pol_rhs>, nullptr,
                                                            0.0, std::vector<double>{2.0, 0.0}, m);
                      },
                      1.0, 20.0}),
    [](const ::testing::TestParamInfo<Configuration>& info) { return info.param.name; });

// SUNDIALS' own difference-quotient Jacobian makes an empty clone (a vector
// header) per evaluation; the layer keeps one empty block for it instead, and
// adds nothing to what SUNDIALS does on its own.
TEST(NoAllocation, DifferenceQuotientJacobianAllocatesOnlyWhatSundialsDoes) {
  std::unique_ptr<ClassicRun> run = robertson([](void* m) { cc::CVDense(m, nullptr, nullptr); });
  double t = 0.0;
  ASSERT_EQ(cc::CVode(run->mem(), 0.4, run->y(), &t, cc::NORMAL), cc::SUCCESS);
  new_calls = malloc_calls = 0;
  counting = true;
  EXPECT_EQ(cc::CVode(run->mem(), 4e5, run->y(), &t, cc::NORMAL), cc::SUCCESS);
  counting = false;
  const long layer_new = new_calls, layer_malloc = malloc_calls;

  ReferenceRun reference(reference_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0},
                         robertson_method());
  reference.dense(nullptr);
  sunrealtype tr = 0.0;
  ASSERT_EQ(CVode(reference.mem(), 0.4, reference.y(), &tr, CV_NORMAL), CV_SUCCESS);
  long nje_before = 0, nje_after = 0;
  CVodeGetNumJacEvals(reference.mem(), &nje_before);
  new_calls = malloc_calls = 0;
  counting = true;
  EXPECT_EQ(CVode(reference.mem(), 4e5, reference.y(), &tr, CV_NORMAL), CV_SUCCESS);
  counting = false;
  CVodeGetNumJacEvals(reference.mem(), &nje_after);
  const long reference_malloc = malloc_calls;
  // What one of SUNDIALS' own empty clones costs.
  malloc_calls = 0;
  counting = true;
  N_Vector empty = N_VCloneEmpty(reference.y());
  counting = false;
  N_VDestroy(empty);
  EXPECT_GT(nje_after, nje_before);
  EXPECT_EQ(layer_new, 0);
  EXPECT_EQ(layer_malloc, reference_malloc - (nje_after - nje_before) * malloc_calls);
}

TEST(NoAllocation, CountingHooksSeeAllocations) {
  // The hooks themselves work: a deliberate allocation is seen by each that is active.
  new_calls = malloc_calls = 0;
  counting = true;
  auto* p = new int(3);
  void* q = std::malloc(16);
  counting = false;
  delete p;
  std::free(q);
  EXPECT_EQ(new_calls, 1);
#if INTEGRATOR_TEST_COUNTS_MALLOC
  EXPECT_EQ(malloc_calls, 2);  // the operator new above, and malloc itself
#else
  GTEST_SKIP() << "malloc belongs to the address sanitizer; only operator new is counted here";
#endif
}

}  // namespace
}  // namespace integrator_test
