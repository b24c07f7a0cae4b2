// Serial vector arithmetic, operation for operation as SUNDIALS' serial vector
// does it: the same special cases of the linear sum, the same expressions, the
// reductions accumulated from the first element to the last.
#include "integrator/vector_kernels.h"

#include "integrator/kernel_targets.h"

#include <cmath>

namespace cvode_classic {
namespace detail {
namespace {

using Index = sunindextype;

inline Index length(N_Vector v) { return NV_LENGTH_S(v); }
inline sunrealtype* data(N_Vector v) { return NV_DATA_S(v); }

// The square root as SUNDIALS takes it: 0 for anything not positive.
inline sunrealtype root(sunrealtype x) { return x <= 0.0 ? 0.0 : std::sqrt(x); }

// y <- a x + y, with a = 1 and a = -1 without the product.
HALVANE_KERNEL void axpy(sunrealtype a, N_Vector x, N_Vector y) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  sunrealtype* yd = data(y);
  if (a == 1.0) {
    for (Index i = 0; i < n; ++i) yd[i] += xd[i];
  } else if (a == -1.0) {
    for (Index i = 0; i < n; ++i) yd[i] -= xd[i];
  } else {
    for (Index i = 0; i < n; ++i) yd[i] += a * xd[i];
  }
}

// The element-wise forms z = op(x, y) of the linear sum.
template <typename Op>
void each(N_Vector x, N_Vector y, N_Vector z, Op op) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  const sunrealtype* yd = data(y);
  sunrealtype* zd = data(z);
  for (Index i = 0; i < n; ++i) zd[i] = op(xd[i], yd[i]);
}

template <typename Op>
void each(N_Vector x, N_Vector z, Op op) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  sunrealtype* zd = data(z);
  for (Index i = 0; i < n; ++i) zd[i] = op(xd[i]);
}

HALVANE_KERNEL void linear_sum(sunrealtype a, N_Vector x, sunrealtype b, N_Vector y, N_Vector z) {
  if (b == 1.0 && z == y) return axpy(a, x, y);
  if (a == 1.0 && z == x) return axpy(b, y, x);
  if (a == 1.0 && b == 1.0)
    return each(x, y, z, [](sunrealtype u, sunrealtype v) { return u + v; });
  if (a == 1.0 && b == -1.0)
    return each(x, y, z, [](sunrealtype u, sunrealtype v) { return u - v; });
  if (a == -1.0 && b == 1.0)
    return each(y, x, z, [](sunrealtype u, sunrealtype v) { return u - v; });
  // c v1 + v2, where the other coefficient is 1.
  if (a == 1.0 || b == 1.0) {
    const bool first = a == 1.0;
    const sunrealtype c = first ? b : a;
    return each(first ? y : x, first ? x : y, z,
                [c](sunrealtype u, sunrealtype v) { return (c * u) + v; });
  }
  // c v1 - v2, where the other coefficient is -1.
  if (a == -1.0 || b == -1.0) {
    const bool first = a == -1.0;
    const sunrealtype c = first ? b : a;
    return each(first ? y : x, first ? x : y, z,
                [c](sunrealtype u, sunrealtype v) { return (c * u) - v; });
  }
  if (a == b) return each(x, y, z, [a](sunrealtype u, sunrealtype v) { return a * (u + v); });
  if (a == -b) return each(x, y, z, [a](sunrealtype u, sunrealtype v) { return a * (u - v); });
  each(x, y, z, [a, b](sunrealtype u, sunrealtype v) { return (a * u) + (b * v); });
}

HALVANE_KERNEL void constant(sunrealtype c, N_Vector z) {
  const Index n = length(z);
  sunrealtype* zd = data(z);
  for (Index i = 0; i < n; ++i) zd[i] = c;
}

HALVANE_KERNEL void product(N_Vector x, N_Vector y, N_Vector z) {
  each(x, y, z, [](sunrealtype u, sunrealtype v) { return u * v; });
}

HALVANE_KERNEL void quotient(N_Vector x, N_Vector y, N_Vector z) {
  each(x, y, z, [](sunrealtype u, sunrealtype v) { return u / v; });
}

HALVANE_KERNEL void scale(sunrealtype c, N_Vector x, N_Vector z) {
  if (z == x) {
    const Index n = length(x);
    sunrealtype* xd = data(x);
    for (Index i = 0; i < n; ++i) xd[i] *= c;
  } else if (c == 1.0) {
    each(x, z, [](sunrealtype u) { return u; });
  } else if (c == -1.0) {
    each(x, z, [](sunrealtype u) { return -u; });
  } else {
    each(x, z, [c](sunrealtype u) { return c * u; });
  }
}

HALVANE_KERNEL void absolute(N_Vector x, N_Vector z) {
  each(x, z, [](sunrealtype u) { return std::fabs(u); });
}

HALVANE_KERNEL void inverse(N_Vector x, N_Vector z) {
  each(x, z, [](sunrealtype u) { return 1.0 / u; });
}

HALVANE_KERNEL void add_constant(N_Vector x, sunrealtype b, N_Vector z) {
  each(x, z, [b](sunrealtype u) { return u + b; });
}

sunrealtype dot_product(N_Vector x, N_Vector y) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  const sunrealtype* yd = data(y);
  sunrealtype sum = 0.0;
  for (Index i = 0; i < n; ++i) sum += xd[i] * yd[i];
  return sum;
}

sunrealtype max_norm(N_Vector x) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  sunrealtype max = 0.0;
  for (Index i = 0; i < n; ++i) {
    if (std::fabs(xd[i]) > max) max = std::fabs(xd[i]);
  }
  return max;
}

sunrealtype weighted_square_sum(N_Vector x, N_Vector w) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  const sunrealtype* wd = data(w);
  sunrealtype sum = 0.0;
  for (Index i = 0; i < n; ++i) {
    const sunrealtype p = xd[i] * wd[i];
    sum += p * p;
  }
  return sum;
}

sunrealtype weighted_square_sum_masked(N_Vector x, N_Vector w, N_Vector id) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  const sunrealtype* wd = data(w);
  const sunrealtype* idd = data(id);
  sunrealtype sum = 0.0;
  for (Index i = 0; i < n; ++i) {
    if (idd[i] > 0.0) {
      const sunrealtype p = xd[i] * wd[i];
      sum += p * p;
    }
  }
  return sum;
}

sunrealtype wrms_norm(N_Vector x, N_Vector w) {
  return root(weighted_square_sum(x, w) / static_cast<sunrealtype>(length(x)));
}

sunrealtype wrms_norm_masked(N_Vector x, N_Vector w, N_Vector id) {
  return root(weighted_square_sum_masked(x, w, id) / static_cast<sunrealtype>(length(x)));
}

sunrealtype minimum(N_Vector x) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  sunrealtype min = xd[0];
  for (Index i = 1; i < n; ++i) {
    if (xd[i] < min) min = xd[i];
  }
  return min;
}

sunrealtype weighted_l2_norm(N_Vector x, N_Vector w) { return root(weighted_square_sum(x, w)); }

sunrealtype l1_norm(N_Vector x) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  sunrealtype sum = 0.0;
  for (Index i = 0; i < n; ++i) sum += std::fabs(xd[i]);
  return sum;
}

HALVANE_KERNEL void compare(sunrealtype c, N_Vector x, N_Vector z) {
  each(x, z, [c](sunrealtype u) { return std::fabs(u) >= c ? 1.0 : 0.0; });
}

sunbooleantype inverse_test(N_Vector x, N_Vector z) {
  const Index n = length(x);
  const sunrealtype* xd = data(x);
  sunrealtype* zd = data(z);
  sunbooleantype no_zero = SUNTRUE;
  for (Index i = 0; i < n; ++i) {
    if (xd[i] == 0.0)
      no_zero = SUNFALSE;
    else
      zd[i] = 1.0 / xd[i];
  }
  return no_zero;
}

sunbooleantype constraint_mask(N_Vector c, N_Vector x, N_Vector m) {
  const Index n = length(x);
  const sunrealtype* cd = data(c);
  const sunrealtype* xd = data(x);
  sunrealtype* md = data(m);
  bool violated = false;
  for (Index i = 0; i < n; ++i) {
    md[i] = 0.0;
    if (cd[i] == 0.0) continue;
    const bool fails = (std::fabs(cd[i]) > 1.5 && xd[i] * cd[i] <= 0.0) ||
                       (std::fabs(cd[i]) > 0.5 && xd[i] * cd[i] < 0.0);
    if (fails) {
      md[i] = 1.0;
      violated = true;
    }
  }
  return violated ? SUNFALSE : SUNTRUE;
}

sunrealtype min_quotient(N_Vector num, N_Vector denom) {
  const Index n = length(num);
  const sunrealtype* nd = data(num);
  const sunrealtype* dd = data(denom);
  bool none_yet = true;
  sunrealtype min = SUN_BIG_REAL;
  for (Index i = 0; i < n; ++i) {
    if (dd[i] == 0.0) continue;
    const sunrealtype q = nd[i] / dd[i];
    if (none_yet) {
      min = q;
      none_yet = false;
    } else {
      min = min < q ? min : q;
    }
  }
  return min;
}

}  // namespace

void install_vector_kernels(compat::VectorOperations& ops) {
  ops.nvlinearsum = linear_sum;
  ops.nvconst = constant;
  ops.nvprod = product;
  ops.nvdiv = quotient;
  ops.nvscale = scale;
  ops.nvabs = absolute;
  ops.nvinv = inverse;
  ops.nvaddconst = add_constant;
  ops.nvdotprod = dot_product;
  ops.nvmaxnorm = max_norm;
  ops.nvwrmsnorm = wrms_norm;
  ops.nvwrmsnormmask = wrms_norm_masked;
  ops.nvmin = minimum;
  ops.nvwl2norm = weighted_l2_norm;
  ops.nvl1norm = l1_norm;
  ops.nvcompare = compare;
  ops.nvinvtest = inverse_test;
  ops.nvconstrmask = constraint_mask;
  ops.nvminquotient = min_quotient;
  // On one process the local reductions are the reductions.
  ops.nvdotprodlocal = dot_product;
  ops.nvmaxnormlocal = max_norm;
  ops.nvminlocal = minimum;
  ops.nvl1normlocal = l1_norm;
  ops.nvinvtestlocal = inverse_test;
  ops.nvconstrmasklocal = constraint_mask;
  ops.nvminquotientlocal = min_quotient;
  ops.nvwsqrsumlocal = weighted_square_sum;
  ops.nvwsqrsummasklocal = weighted_square_sum_masked;
}

}  // namespace detail
}  // namespace cvode_classic
