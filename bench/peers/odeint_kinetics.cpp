// Boost.Odeint's rosenbrock4 on the stiff kinetics of the benchmarks (the
// model of examples/kinetics/), for a work-precision comparison: its error
// control differs from CVODE's, so it is compared at equal error, not at
// equal tolerances.
//
//   odeint_kinetics FACTOR COUNT
//       integrates to the same output times with rtol 1e-4 FACTOR and atol
//       1e-8 FACTOR (one absolute tolerance for all species), COUNT times after
//       an untimed run; prints the CPU seconds per integration, the steps of
//       one run and the final state.
#include <time.h>

#include <boost/numeric/odeint.hpp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kinetics_model.h"

namespace odeint = boost::numeric::odeint;
using Vector = boost::numeric::ublas::vector<double>;
using Matrix = boost::numeric::ublas::matrix<double>;

namespace {

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + 1e-9 * ts.tv_nsec;
}

const kinetics::Model model;

struct Rhs {
  void operator()(const Vector& y, Vector& dydt, double t) const { model.rhs(t, &y[0], &dydt[0]); }
};

struct Jacobian {
  void operator()(const Vector& y, Matrix& J, double t, Vector& dfdt) const {
    double c0[3], c1[3], c2[3];
    double* columns[] = {c0, c1, c2};
    model.jacobian(t, &y[0], columns);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) J(i, j) = columns[j][i];
    dfdt[0] = dfdt[1] = dfdt[2] = 0.0;
  }
};

// One integration through the output times 0.4, 4, ..., 4e10; its step count.
long integrate(double rtol, double atol, Vector& y) {
  y = Vector(3);
  double atol_species[3];
  model.initial_values(&y[0], atol_species);
  std::vector<double> times{0.0};
  for (double t = 0.4; times.size() <= 12; t *= 10.0) times.push_back(t);
  auto stepper = odeint::make_dense_output(atol, rtol, odeint::rosenbrock4<double>());
  return static_cast<long>(odeint::integrate_times(stepper, std::make_pair(Rhs(), Jacobian()), y,
                                                   times.begin(), times.end(), 1.0e-6,
                                                   [](const Vector&, double) {}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: odeint_kinetics FACTOR COUNT\n");
    return 2;
  }
  const double factor = std::atof(argv[1]);
  const int count = std::atoi(argv[2]);
  Vector y;
  const long steps = integrate(1.0e-4 * factor, 1.0e-8 * factor, y);
  const double t0 = cpu_seconds();
  for (int i = 0; i < count; ++i) integrate(1.0e-4 * factor, 1.0e-8 * factor, y);
  const double seconds = count > 0 ? (cpu_seconds() - t0) / count : 0.0;
  std::printf("seconds %.9g steps %ld final %.17g %.17g %.17g\n", seconds, steps, y[0], y[1], y[2]);
  return 0;
}
