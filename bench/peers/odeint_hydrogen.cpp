// Boost.Odeint's rosenbrock4 on the hydrogen-air ignition of the benchmarks
// (the model of examples/hydrogen/), for the work-precision comparison.
//
//   odeint_hydrogen FACTOR COUNT
//       integrates to the benchmark's output times (every 10 microseconds to
//       0.25 ms) with rtol 1e-6 FACTOR and atol 1e-12 FACTOR (rosenbrock4
//       takes one absolute tolerance: the mass fractions'), COUNT times after
//       an untimed run; prints the CPU seconds per integration, the steps of
//       one run and the final state.
#include <time.h>

#include <boost/numeric/odeint.hpp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hydrogen_model.h"

namespace odeint = boost::numeric::odeint;
using Vector = boost::numeric::ublas::vector<double>;
using Matrix = boost::numeric::ublas::matrix<double>;

namespace {

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + 1e-9 * ts.tv_nsec;
}

const hydrogen::Model model;
constexpr int n = hydrogen::kStateSize;

struct Rhs {
  void operator()(const Vector& y, Vector& dydt, double t) const { model.rhs(t, &y[0], &dydt[0]); }
};

struct Jacobian {
  void operator()(const Vector& y, Matrix& J, double t, Vector& dfdt) const {
    double block[n * n];
    double* columns[n];
    for (int j = 0; j < n; ++j) columns[j] = block + j * n;
    model.jacobian(t, &y[0], columns);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) J(i, j) = columns[j][i];
    for (int i = 0; i < n; ++i) dfdt[i] = 0.0;  // f does not depend on t
  }
};

long integrate(double rtol, double atol, Vector& y) {
  y = Vector(n);
  double atol_each[n];
  model.initial_values(&y[0], atol_each);
  std::vector<double> times{0.0};
  for (int k = 1; k <= 25; ++k) times.push_back(1.0e-5 * k);
  auto stepper = odeint::make_dense_output(atol, rtol, odeint::rosenbrock4<double>());
  return static_cast<long>(odeint::integrate_times(stepper, std::make_pair(Rhs(), Jacobian()), y,
                                                   times.begin(), times.end(), 1.0e-8,
                                                   [](const Vector&, double) {}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: odeint_hydrogen FACTOR COUNT\n");
    return 2;
  }
  const double factor = std::atof(argv[1]);
  const int count = std::atoi(argv[2]);
  Vector y;
  const long steps = integrate(1.0e-6 * factor, 1.0e-12 * factor, y);
  const double t0 = cpu_seconds();
  for (int i = 0; i < count; ++i) integrate(1.0e-6 * factor, 1.0e-12 * factor, y);
  const double seconds = count > 0 ? (cpu_seconds() - t0) / count : 0.0;
  std::printf("seconds %.9g steps %ld final", seconds, steps);
  for (int i = 0; i < n; ++i) std::printf(" %.17g", y[i]);
  std::printf("\n");
  return 0;
}
