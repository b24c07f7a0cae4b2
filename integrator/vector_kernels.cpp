// Serial and parallel vector arithmetic (the parallel on each rank's own
// elements), operation for operation as SUNDIALS' vectors do it: the same
// special cases of the linear sum, the same expressions, the reductions
// accumulated from the first element to the last.
#include "integrator/vector_kernels.h"

#include "integrator/kernel_targets.h"

#include <cmath>

namespace cvode_classic {
namespace detail {
namespace {

using Index = sunindextype;

// Where a vector keeps its (local) length and elements: every kernel below is
// compiled once for each.
struct Serial {
  static Index length(N_Vector v) { return NV_LENGTH_S(v); }
  static sunrealtype* data(N_Vector v) { return NV_DATA_S(v); }
};
struct Parallel {
  using Content = compat::ParallelContentPrefix;
  static Index length(N_Vector v) { return static_cast<Content*>(v->content)->local_length; }
  static sunrealtype* data(N_Vector v) { return static_cast<Content*>(v->content)->data; }
};

// The square root as SUNDIALS takes it: 0 for anything not positive.
inline sunrealtype root(sunrealtype x) { return x <= 0.0 ? 0.0 : std::sqrt(x); }

// y <- a x + y, with a = 1 and a = -1 without the product.
template <class L>
[[gnu::always_inline]] inline void axpy(sunrealtype a, N_Vector x, N_Vector y) {
  const Index n = L::length(x);
  const sunrealtype* xd = L::data(x);
  sunrealtype* yd = L::data(y);
  if (a == 1.0) {
    for (Index i = 0; i < n; ++i) yd[i] += xd[i];
  } else if (a == -1.0) {
    for (Index i = 0; i < n; ++i) yd[i] -= xd[i];
  } else {
    for (Index i = 0; i < n; ++i) yd[i] += a * xd[i];
  }
}

// The element-wise forms z = op(x, y) of the linear sum.
template <class L, typename Op>
void each(N_Vector x, N_Vector y, N_Vector z, Op op) {
  const Index n = L::length(x);
  const sunrealtype* xd = L::data(x);
  const sunrealtype* yd = L::data(y);
  sunrealtype* zd = L::data(z);
  for (Index i = 0; i < n; ++i) zd[i] = op(xd[i], yd[i]);
}

template <class L, typename Op>
void each(N_Vector x, N_Vector z, Op op) {
  const Index n = L::length(x);
  const sunrealtype* xd = L::data(x);
  sunrealtype* zd = L::data(z);
  for (Index i = 0; i < n; ++i) zd[i] = op(xd[i]);
}

template <class L>
[[gnu::always_inline]] inline void linear_sum_body(sunrealtype a, N_Vector x, sunrealtype b,
                                                   N_Vector y, N_Vector z) {
  if (b == 1.0 && z == y) return axpy<L>(a, x, y);
  if (a == 1.0 && z == x) return axpy<L>(b, y, x);
  if (a == 1.0 && b == 1.0)
    return each<L>(x, y, z, [](sunrealtype u, sunrealtype v) { return u + v; });
  if (a == 1.0 && b == -1.0)
    return each<L>(x, y, z, [](sunrealtype u, sunrealtype v) { return u - v; });
  if (a == -1.0 && b == 1.0)
    return each<L>(y, x, z, [](sunrealtype u, sunrealtype v) { return u - v; });
  // c v1 + v2, where the other coefficient is 1.
  if (a == 1.0 || b == 1.0) {
    const bool first = a == 1.0;
    const sunrealtype c = first ? b : a;
    return each<L>(first ? y : x, first ? x : y, z,
                   [c](sunrealtype u, sunrealtype v) { return (c * u) + v; });
  }
  // c v1 - v2, where the other coefficient is -1.
  if (a == -1.0 || b == -1.0) {
    const bool first = a == -1.0;
    const sunrealtype c = first ? b : a;
    return each<L>(first ? y : x, first ? x : y, z,
                   [c](sunrealtype u, sunrealtype v) { return (c * u) - v; });
  }
  if (a == b) return each<L>(x, y, z, [a](sunrealtype u, sunrealtype v) { return a * (u + v); });
  if (a == -b) return each<L>(x, y, z, [a](sunrealtype u, sunrealtype v) { return a * (u - v); });
  each<L>(x, y, z, [a, b](sunrealtype u, sunrealtype v) { return (a * u) + (b * v); });
}

template <class L>
[[gnu::always_inline]] inline void constant_body(sunrealtype c, N_Vector z) {
  const Index n = L::length(z);
  sunrealtype* zd = L::data(z);
  for (Index i = 0; i < n; ++i) zd[i] = c;
}

template <class L>
[[gnu::always_inline]] inline void product_body(N_Vector x, N_Vector y, N_Vector z) {
  each<L>(x, y, z, [](sunrealtype u, sunrealtype v) { return u * v; });
}

template <class L>
[[gnu::always_inline]] inline void quotient_body(N_Vector x, N_Vector y, N_Vector z) {
  each<L>(x, y, z, [](sunrealtype u, sunrealtype v) { return u / v; });
}

template <class L>
[[gnu::always_inline]] inline void scale_body(sunrealtype c, N_Vector x, N_Vector z) {
  if (z == x) {
    const Index n = L::length(x);
    sunrealtype* xd = L::data(x);
    for (Index i = 0; i < n; ++i) xd[i] *= c;
  } else if (c == 1.0) {
    each<L>(x, z, [](sunrealtype u) { return u; });
  } else if (c == -1.0) {
    each<L>(x, z, [](sunrealtype u) { return -u; });
  } else {
    each<L>(x, z, [c](sunrealtype u) { return c * u; });
  }
}

template <class L>
[[gnu::always_inline]] inline void absolute_body(N_Vector x, N_Vector z) {
  each<L>(x, z, [](sunrealtype u) { return std::fabs(u); });
}

template <class L>
[[gnu::always_inline]] inline void inverse_body(N_Vector x, N_Vector z) {
  each<L>(x, z, [](sunrealtype u) { return 1.0 / u; });
}

template <class L>
[[gnu::always_inline]] inline void add_constant_body(N_Vector x, sunrealtype b, N_Vector z) {
  each<L>(x, z, [b](sunrealtype u) { return u + b; });
}

template <class L>
sunrealtype dot_product(N_Vector x, N_Vector y) {
  const Index n = L::length(x);
  const sunrealtype* xd = L::data(x);
  const sunrealtype* yd = L::data(y);
  sunrealtype sum = 0.0;
  for (Index i = 0; i < n; ++i) sum += xd[i] * yd[i];
  return sum;
}

template <class L>
sunrealtype max_norm(N_Vector x) {
  const Index n = L::length(x);
  const sunrealtype* xd = L::data(x);
  sunrealtype max = 0.0;
  for (Index i = 0; i < n; ++i) {
    if (std::fabs(xd[i]) > max) max = std::fabs(xd[i]);
  }
  return max;
}

template <class L>
sunrealtype weighted_square_sum(N_Vector x, N_Vector w) {
  const Index n = L::length(x);
  const sunrealtype* xd = L::data(x);
  const sunrealtype* wd = L::data(w);
  sunrealtype sum = 0.0;
  for (Index i = 0; i < n; ++i) {
    const sunrealtype p = xd[i] * wd[i];
    sum += p * p;
  }
  return sum;
}

template <class L>
sunrealtype weighted_square_sum_masked(N_Vector x, N_Vector w, N_Vector id) {
  const Index n = L::length(x);
  const sunrealtype* xd = L::data(x);
  const sunrealtype* wd = L::data(w);
  const sunrealtype* idd = L::data(id);
  sunrealtype sum = 0.0;
  for (Index i = 0; i < n; ++i) {
    if (idd[i] > 0.0) {
      const sunrealtype p = xd[i] * wd[i];
      sum += p * p;
    }
  }
  return sum;
}

template <class L>
sunrealtype wrms_norm(N_Vector x, N_Vector w) {
  return root(weighted_square_sum<L>(x, w) / static_cast<sunrealtype>(L::length(x)));
}

template <class L>
sunrealtype wrms_norm_masked(N_Vector x, N_Vector w, N_Vector id) {
  return root(weighted_square_sum_masked<L>(x, w, id) / static_cast<sunrealtype>(L::length(x)));
}

template <class L>
sunrealtype minimum(N_Vector x) {
  const Index n = L::length(x);
  if (n < 1) return SUN_BIG_REAL;
  const sunrealtype* xd = L::data(x);
  sunrealtype min = xd[0];
  for (Index i = 1; i < n; ++i) {
    if (xd[i] < min) min = xd[i];
  }
  return min;
}

template <class L>
sunrealtype weighted_l2_norm(N_Vector x, N_Vector w) {
  return root(weighted_square_sum<L>(x, w));
}

template <class L>
sunrealtype l1_norm(N_Vector x) {
  const Index n = L::length(x);
  const sunrealtype* xd = L::data(x);
  sunrealtype sum = 0.0;
  for (Index i = 0; i < n; ++i) sum += std::fabs(xd[i]);
  return sum;
}

template <class L>
[[gnu::always_inline]] inline void compare_body(sunrealtype c, N_Vector x, N_Vector z) {
  each<L>(x, z, [c](sunrealtype u) { return std::fabs(u) >= c ? 1.0 : 0.0; });
}

template <class L>
sunbooleantype inverse_test(N_Vector x, N_Vector z) {
  const Index n = L::length(x);
  const sunrealtype* xd = L::data(x);
  sunrealtype* zd = L::data(z);
  sunbooleantype no_zero = SUNTRUE;
  for (Index i = 0; i < n; ++i) {
    if (xd[i] == 0.0)
      no_zero = SUNFALSE;
    else
      zd[i] = 1.0 / xd[i];
  }
  return no_zero;
}

template <class L>
sunbooleantype constraint_mask(N_Vector c, N_Vector x, N_Vector m) {
  const Index n = L::length(x);
  const sunrealtype* cd = L::data(c);
  const sunrealtype* xd = L::data(x);
  sunrealtype* md = L::data(m);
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

template <class L>
sunrealtype min_quotient(N_Vector num, N_Vector denom) {
  const Index n = L::length(num);
  const sunrealtype* nd = L::data(num);
  const sunrealtype* dd = L::data(denom);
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

// The fused and vector-array operations, vector by vector in the order of
// SUNDIALS' generic fallback (which the serial vector uses while its own fused
// operations are off, as they are by default), each step the kernel above that
// the fallback would reach through the table: the same results to the last
// bit, whatever vectors alias, without the fallback's dispatch and without
// the work arrays its array forms allocate.

template <class L>
[[gnu::always_inline]] inline int linear_combination_body(int nvec, sunrealtype* c, N_Vector* X,
                                                          N_Vector z) {
  if (nvec < 1) return -1;
  scale_body<L>(c[0], X[0], z);
  for (int i = 1; i < nvec; ++i) linear_sum_body<L>(c[i], X[i], 1.0, z, z);
  return 0;
}

template <class L>
[[gnu::always_inline]] inline int scale_add_multi_body(int nvec, sunrealtype* a, N_Vector x,
                                                       N_Vector* Y, N_Vector* Z) {
  for (int i = 0; i < nvec; ++i) linear_sum_body<L>(a[i], x, 1.0, Y[i], Z[i]);
  return 0;
}

template <class L>
int dot_product_multi(int nvec, N_Vector x, N_Vector* Y, sunrealtype* dotprods) {
  for (int i = 0; i < nvec; ++i) dotprods[i] = dot_product<L>(x, Y[i]);
  return 0;
}

template <class L>
[[gnu::always_inline]] inline int linear_sum_array_body(int nvec, sunrealtype a, N_Vector* X,
                                                        sunrealtype b, N_Vector* Y, N_Vector* Z) {
  for (int i = 0; i < nvec; ++i) linear_sum_body<L>(a, X[i], b, Y[i], Z[i]);
  return 0;
}

template <class L>
[[gnu::always_inline]] inline int scale_array_body(int nvec, sunrealtype* c, N_Vector* X,
                                                   N_Vector* Z) {
  for (int i = 0; i < nvec; ++i) scale_body<L>(c[i], X[i], Z[i]);
  return 0;
}

template <class L>
[[gnu::always_inline]] inline int constant_array_body(int nvec, sunrealtype c, N_Vector* Z) {
  for (int i = 0; i < nvec; ++i) constant_body<L>(c, Z[i]);
  return 0;
}

template <class L>
int wrms_norm_array(int nvec, N_Vector* X, N_Vector* W, sunrealtype* nrm) {
  for (int i = 0; i < nvec; ++i) nrm[i] = wrms_norm<L>(X[i], W[i]);
  return 0;
}

template <class L>
int wrms_norm_masked_array(int nvec, N_Vector* X, N_Vector* W, N_Vector id, sunrealtype* nrm) {
  for (int i = 0; i < nvec; ++i) nrm[i] = wrms_norm_masked<L>(X[i], W[i], id);
  return 0;
}

template <class L>
[[gnu::always_inline]] inline int scale_add_multi_array_body(int nvec, int nsum, sunrealtype* a,
                                                             N_Vector* X, N_Vector** Y,
                                                             N_Vector** Z) {
  for (int i = 0; i < nvec; ++i) {
    for (int j = 0; j < nsum; ++j) linear_sum_body<L>(a[j], X[i], 1.0, Y[j][i], Z[j][i]);
  }
  return 0;
}

template <class L>
[[gnu::always_inline]] inline int linear_combination_array_body(int nvec, int nsum, sunrealtype* c,
                                                                N_Vector** X, N_Vector* Z) {
  for (int i = 0; i < nvec; ++i) {
    scale_body<L>(c[0], X[0][i], Z[i]);
    for (int j = 1; j < nsum; ++j) linear_sum_body<L>(c[j], X[j][i], 1.0, Z[i], Z[i]);
  }
  return 0;
}

// The table's entries. Below kWideLength elements the body runs inlined
// here, in the baseline instructions: for a few elements a call through the
// dispatch of a multi-target function, and the wider loops' set-up, cost more
// than the work. From there the body's copy for the machine's widest target.
constexpr Index kWideLength = 16;

template <auto Body, class... Args>
HALVANE_KERNEL auto on_widest_target(Args... args) -> decltype(Body(args...)) {
  return Body(args...);
}

template <auto Body, class... Args>
auto by_length(Index n, Args... args) -> decltype(Body(args...)) {
  if (n < kWideLength) return Body(args...);
  return on_widest_target<Body, Args...>(args...);
}

template <class L>
void linear_sum(sunrealtype a, N_Vector x, sunrealtype b, N_Vector y, N_Vector z) {
  by_length<linear_sum_body<L>>(L::length(z), a, x, b, y, z);
}
template <class L>
void constant(sunrealtype c, N_Vector z) {
  by_length<constant_body<L>>(L::length(z), c, z);
}
template <class L>
void product(N_Vector x, N_Vector y, N_Vector z) {
  by_length<product_body<L>>(L::length(z), x, y, z);
}
template <class L>
void quotient(N_Vector x, N_Vector y, N_Vector z) {
  by_length<quotient_body<L>>(L::length(z), x, y, z);
}
template <class L>
void scale(sunrealtype c, N_Vector x, N_Vector z) {
  by_length<scale_body<L>>(L::length(z), c, x, z);
}
template <class L>
void absolute(N_Vector x, N_Vector z) {
  by_length<absolute_body<L>>(L::length(z), x, z);
}
template <class L>
void inverse(N_Vector x, N_Vector z) {
  by_length<inverse_body<L>>(L::length(z), x, z);
}
template <class L>
void add_constant(N_Vector x, sunrealtype b, N_Vector z) {
  by_length<add_constant_body<L>>(L::length(z), x, b, z);
}
template <class L>
void compare(sunrealtype c, N_Vector x, N_Vector z) {
  by_length<compare_body<L>>(L::length(z), c, x, z);
}
template <class L>
int linear_combination(int nvec, sunrealtype* c, N_Vector* X, N_Vector z) {
  return by_length<linear_combination_body<L>>(L::length(z), nvec, c, X, z);
}
template <class L>
int scale_add_multi(int nvec, sunrealtype* a, N_Vector x, N_Vector* Y, N_Vector* Z) {
  return by_length<scale_add_multi_body<L>>(L::length(x), nvec, a, x, Y, Z);
}
// The array forms: an empty array has nothing to do.
template <class L>
int linear_sum_array(int nvec, sunrealtype a, N_Vector* X, sunrealtype b, N_Vector* Y,
                     N_Vector* Z) {
  if (nvec < 1) return 0;
  return by_length<linear_sum_array_body<L>>(L::length(Z[0]), nvec, a, X, b, Y, Z);
}
template <class L>
int scale_array(int nvec, sunrealtype* c, N_Vector* X, N_Vector* Z) {
  if (nvec < 1) return 0;
  return by_length<scale_array_body<L>>(L::length(Z[0]), nvec, c, X, Z);
}
template <class L>
int constant_array(int nvec, sunrealtype c, N_Vector* Z) {
  if (nvec < 1) return 0;
  return by_length<constant_array_body<L>>(L::length(Z[0]), nvec, c, Z);
}
template <class L>
int scale_add_multi_array(int nvec, int nsum, sunrealtype* a, N_Vector* X, N_Vector** Y,
                          N_Vector** Z) {
  if (nvec < 1) return 0;
  return by_length<scale_add_multi_array_body<L>>(L::length(X[0]), nvec, nsum, a, X, Y, Z);
}
template <class L>
int linear_combination_array(int nvec, int nsum, sunrealtype* c, N_Vector** X, N_Vector* Z) {
  if (nvec < 1) return 0;
  return by_length<linear_combination_array_body<L>>(L::length(Z[0]), nvec, nsum, c, X, Z);
}

}  // namespace

void install_vector_kernels(compat::VectorOperations& ops) {
  ops.nvlinearsum = linear_sum<Serial>;
  ops.nvconst = constant<Serial>;
  ops.nvprod = product<Serial>;
  ops.nvdiv = quotient<Serial>;
  ops.nvscale = scale<Serial>;
  ops.nvabs = absolute<Serial>;
  ops.nvinv = inverse<Serial>;
  ops.nvaddconst = add_constant<Serial>;
  ops.nvdotprod = dot_product<Serial>;
  ops.nvmaxnorm = max_norm<Serial>;
  ops.nvwrmsnorm = wrms_norm<Serial>;
  ops.nvwrmsnormmask = wrms_norm_masked<Serial>;
  ops.nvmin = minimum<Serial>;
  ops.nvwl2norm = weighted_l2_norm<Serial>;
  ops.nvl1norm = l1_norm<Serial>;
  ops.nvcompare = compare<Serial>;
  ops.nvinvtest = inverse_test<Serial>;
  ops.nvconstrmask = constraint_mask<Serial>;
  ops.nvminquotient = min_quotient<Serial>;
  ops.nvlinearcombination = linear_combination<Serial>;
  ops.nvscaleaddmulti = scale_add_multi<Serial>;
  ops.nvdotprodmulti = dot_product_multi<Serial>;
  ops.nvlinearsumvectorarray = linear_sum_array<Serial>;
  ops.nvscalevectorarray = scale_array<Serial>;
  ops.nvconstvectorarray = constant_array<Serial>;
  ops.nvwrmsnormvectorarray = wrms_norm_array<Serial>;
  ops.nvwrmsnormmaskvectorarray = wrms_norm_masked_array<Serial>;
  ops.nvscaleaddmultivectorarray = scale_add_multi_array<Serial>;
  ops.nvlinearcombinationvectorarray = linear_combination_array<Serial>;
  // On one process the local reductions are the reductions.
  ops.nvdotprodlocal = dot_product<Serial>;
  ops.nvmaxnormlocal = max_norm<Serial>;
  ops.nvminlocal = minimum<Serial>;
  ops.nvl1normlocal = l1_norm<Serial>;
  ops.nvinvtestlocal = inverse_test<Serial>;
  ops.nvconstrmasklocal = constraint_mask<Serial>;
  ops.nvminquotientlocal = min_quotient<Serial>;
  ops.nvwsqrsumlocal = weighted_square_sum<Serial>;
  ops.nvwsqrsummasklocal = weighted_square_sum_masked<Serial>;
}

void install_parallel_vector_kernels(compat::VectorOperations& ops) {
  ops.nvlinearsum = linear_sum<Parallel>;
  ops.nvconst = constant<Parallel>;
  ops.nvprod = product<Parallel>;
  ops.nvdiv = quotient<Parallel>;
  ops.nvscale = scale<Parallel>;
  ops.nvabs = absolute<Parallel>;
  ops.nvinv = inverse<Parallel>;
  ops.nvaddconst = add_constant<Parallel>;
  ops.nvcompare = compare<Parallel>;
  ops.nvlinearcombination = linear_combination<Parallel>;
  ops.nvscaleaddmulti = scale_add_multi<Parallel>;
  ops.nvlinearsumvectorarray = linear_sum_array<Parallel>;
  ops.nvscalevectorarray = scale_array<Parallel>;
  ops.nvconstvectorarray = constant_array<Parallel>;
  ops.nvscaleaddmultivectorarray = scale_add_multi_array<Parallel>;
  ops.nvlinearcombinationvectorarray = linear_combination_array<Parallel>;
  ops.nvdotprodlocal = dot_product<Parallel>;
  ops.nvmaxnormlocal = max_norm<Parallel>;
  ops.nvminlocal = minimum<Parallel>;
  ops.nvl1normlocal = l1_norm<Parallel>;
  ops.nvinvtestlocal = inverse_test<Parallel>;
  ops.nvconstrmasklocal = constraint_mask<Parallel>;
  ops.nvminquotientlocal = min_quotient<Parallel>;
  ops.nvwsqrsumlocal = weighted_square_sum<Parallel>;
  ops.nvwsqrsummasklocal = weighted_square_sum_masked<Parallel>;
  ops.nvdotprodmultilocal = dot_product_multi<Parallel>;
}

}  // namespace detail
}  // namespace cvode_classic
