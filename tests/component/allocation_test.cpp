// The right-hand side is the hot path: neither the bridge nor the component
// may allocate while it integrates. Global operator new is replaced by a
// counting one (this executable only); the integrator layer's own C
// allocations are checked by its tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include <sunmatrix/sunmatrix_band.h>

#include "bridge/callbacks.h"
#include "framework/InstanceServices.h"
#include "harness.h"

namespace {
bool counting = false;
long allocations = 0;

void* counted(std::size_t size) {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace halvane_test {
namespace {

// Allocations made by a statement.
template <class F>
long allocations_of(F&& statement) {
  allocations = 0;
  counting = true;
  statement();
  counting = false;
  return allocations;
}

// Serves every port operation of the tridiagonal problem and allocates nothing.
class QuietProblem : public virtual DensePort,
                     public virtual BandPort,
                     public virtual DiagPort,
                     public virtual SpgmrPort {
 public:
  void f_dense(int N, double, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, y, ydot); }
  void f_band(int N, double, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, y, ydot); }
  void f_diag(int N, double, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, y, ydot); }
  void f_spgmr(int N, double, cca_vec* y, cca_vec* ydot, void*) override { rhs(N, y, ydot); }
  void Dense_Jac(int N, cca_mat* J, void*, double, cca_vec*, cca_vec*, void*) override {
    ++operations;
    double** columns = J->get_data();
    for (int j = 0; j < N; ++j) {
      for (int i = 0; i < N; ++i) columns[j][i] = coefficient(i, j);
    }
  }
  void Band_Jac(int N, int mupper, int mlower, SUNMatrix J, void*, double, cca_vec*, cca_vec*,
                void*) override {
    ++operations;
    for (int j = 0; j < N; ++j) {
      for (int i = j - mupper; i <= j + mlower; ++i) {
        if (i >= 0 && i < N) SM_ELEMENT_B(J, i, j) = coefficient(i, j);
      }
    }
  }
  int Precond(int, double, cca_vec*, cca_vec*, int jok, int* jcurPtr, double gamma, cca_vec*,
              double, double, long*, void*) override {
    ++operations;
    saved_gamma = gamma;
    *jcurPtr = jok ? 0 : 1;
    return 0;
  }
  int Psolve(int N, double, cca_vec*, cca_vec*, double, cca_vec*, double, long*, cca_vec* r, int,
             void*, cca_vec* z) override {
    ++operations;
    const double* in = r->get_data();
    double* out = z->get_data();
    for (int i = 0; i < N; ++i) out[i] = in[i] / (1.0 - saved_gamma * coefficient(i, i));
    return 0;
  }
  long rhs_calls = 0;
  long operations = 0;  // Jacobians and preconditioner calls

 private:
  void rhs(int N, cca_vec* y, cca_vec* ydot) {
    ++rhs_calls;
    apply(N, y, ydot);
  }
  double saved_gamma = 0.0;
};

TEST(NoAllocation, TheCounterSeesAnAllocation) {
  // A new-expression whose result goes unused may be optimised away; a pointer
  // that escapes through a volatile cannot.
  char* volatile escaped = nullptr;
  EXPECT_EQ(allocations_of([&] { escaped = new char[16]; }), 1);
  delete[] escaped;
}

TEST(NoAllocation, InAnyBridgeCallback) {
  constexpr int N = 4;
  N_Vector y = cvode_classic::N_VNew(N, nullptr), ydot = cvode_classic::N_VNew(N, nullptr);
  ASSERT_NE(y, nullptr);
  ASSERT_NE(ydot, nullptr);
  for (int i = 0; i < N; ++i) cvode_classic::N_VData(y)[i] = 1.0;
  QuietProblem problem;
  const struct {
    int code;
    void* port;
  } cases[] = {{0, static_cast<DensePort*>(&problem)},
               {1, static_cast<BandPort*>(&problem)},
               {2, static_cast<DiagPort*>(&problem)},
               {3, static_cast<SpgmrPort*>(&problem)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CallbackData record{nullptr, c.port, N, c.code};
    EXPECT_EQ(allocations_of([&] { my_f(N, 0.0, y, ydot, &record); }), 0);
  }
  EXPECT_EQ(problem.rhs_calls, 4);

  double block[N * N] = {};
  double* columns[N] = {block, block + N, block + 2 * N, block + 3 * N};
  cvode_classic::DenseMatRec dense{N, columns};
  CallbackData dense_record{nullptr, static_cast<DensePort*>(&problem), N, 0};
  CallbackData spgmr_record{nullptr, static_cast<SpgmrPort*>(&problem), N, 3};
  int jcur = 0;
  long nfe = 0;
  EXPECT_EQ(allocations_of([&] {
              my_Dense_Jac(N, &dense, my_f, &dense_record, 0.0, y, ydot, y, 0.1, 1e-16,
                           &dense_record, &nfe, y, y, y);
              my_Precond(N, 0.0, y, ydot, 0, &jcur, 0.1, y, 0.1, 1e-16, &nfe, &spgmr_record, y, y,
                         y);
              my_Psolve(N, 0.0, y, ydot, y, 0.1, y, 0.05, &nfe, y, 1, &spgmr_record, ydot);
            }),
            0);
  EXPECT_EQ(problem.operations, 3);
  cvode_classic::N_VFree(y);
  cvode_classic::N_VFree(ydot);
}

// After a first solve has made what the integrator needs, a second solve
// through the component allocates nothing, whichever linear solver serves it.
TEST(NoAllocation, InASolveAfterTheFirst) {
  for (const char* word : {"DENSE", "BAND", "DIAG", "SPGMR"}) {
    SCOPED_TRACE(word);
    QuietProblem problem;
    framework::InstanceServices services("solver");
    Halvane solver;
    solver.setServices(&services);
    connect_problem_ports(services, &problem, &problem, &problem, &problem);
    PropObj* props = solver.get_PropObj();
    props->setProp("N", 6);
    props->setProp("LinearSolver", std::string(word));
    props->setProp("UseDefaultJac", 0);
    props->setProp("pretype", std::string("LEFT"));
    props->setProp("PrintStats", 0);
    std::vector<double> y0 = ones(6), tol = filled(6, 1e-10);
    ASSERT_EQ(solver.setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    ASSERT_EQ(solver.solve(0.1), 0);
    problem.rhs_calls = 0;
    int result = -1;
    EXPECT_EQ(allocations_of([&] { result = solver.solve(0.1, 2.0); }), 0);
    EXPECT_EQ(result, 0);
    EXPECT_GT(problem.rhs_calls, 10);
    solver.free();
    solver.releaseServices(&services);
  }
}

}  // namespace
}  // namespace halvane_test
