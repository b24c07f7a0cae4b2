// One table of vector operations and awkward inputs, run on the layer's
// vectors and on SUNDIALS' own of the same kind (serial and parallel), so that
// every operation must give SUNDIALS' bits on both.
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <sundials/sundials_nvector.h>

namespace halvane_test {

// x, y, w and z, each of one length; w doubles as the mask or the constraints.
struct Inputs {
  std::string name;
  std::vector<double> x, y, w, z;
};

inline const double inf = std::numeric_limits<double>::infinity();

// Long enough for the vectorised loops, with their remainders: values from
// a fixed recurrence, every seventh a zero.
inline Inputs long_inputs(sunindextype n) {
  Inputs in{"Length" + std::to_string(n), {}, {}, {}, {}};
  unsigned long state = 2024;
  for (std::vector<double>* v : {&in.x, &in.y, &in.w, &in.z}) {
    for (sunindextype i = 0; i < n; ++i) {
      state = state * 6364136223846793005ul + 1442695040888963407ul;
      const double r = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.3;
      v->push_back(i % 7 == 3 ? 0.0 : r * (1 + i % 5));
    }
  }
  return in;
}

inline std::vector<Inputs> inputs() {
  return {
      long_inputs(16),
      long_inputs(37),
      {"LengthOne", {-2.5}, {0.75}, {3.0}, {9.0}},
      {"LengthOneZero", {0.0}, {0.0}, {0.0}, {0.0}},
      {"ZeroAndNegativeWeights",
       {1.0, -2.0, 0.0, 3.5e-300, -1e300, 7.0, 0.1, -0.0, 2.0},
       {0.3, 0.0, -4.0, 1e-310, 2e300, -7.0, 0.2, 5.0, -2.0},
       {0.0, -1.0, 2.0, -0.5, 1e-5, 0.0, -2.0, 1.5, 0.7},
       {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}},
      {"Rounding",
       {0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 1e16, 1.0, -1e16, 0.7},
       {0.7, 1.0 / 7.0, 1e-16, 3.0, -0.3, 1.0, 1e16, 1.0, -0.1},
       {1e8, 3.0, 1.0 / 3.0, 0.9, 2.0, -3.0, 0.5, 1.0 / 9.0, 1e-8},
       {2.0, -1.0, 0.5, 3.0, 0.0, 1.0, 4.0, 0.25, -8.0}},
      {"Infinities", {inf, -inf, 1.0}, {1.0, inf, 0.0}, {2.0, 0.5, -1.5}, {0.0, 0.0, 0.0}},
  };
}

// One operation on four vectors of one kind; its scalar result (0 for none).
using Operation = std::function<double(N_Vector x, N_Vector y, N_Vector w, N_Vector z)>;
struct OperationCase {
  std::string name;
  Operation run;
};

inline Operation linear_sum(double a, double b) {
  return [=](N_Vector x, N_Vector y, N_Vector, N_Vector z) {
    N_VLinearSum(a, x, b, y, z);
    return 0.0;
  };
}
// z = y, z = x: the in-place forms.
inline Operation linear_sum_into_y(double a, double b) {
  return [=](N_Vector x, N_Vector y, N_Vector, N_Vector) {
    N_VLinearSum(a, x, b, y, y);
    return 0.0;
  };
}
inline Operation linear_sum_into_x(double a, double b) {
  return [=](N_Vector x, N_Vector y, N_Vector, N_Vector) {
    N_VLinearSum(a, x, b, y, x);
    return 0.0;
  };
}

inline std::vector<OperationCase> operations() {
  std::vector<OperationCase> ops;
  const double pairs[][2] = {{1, 1},  {1, -1}, {-1, 1},  {2.5, 1},   {1, 2.5},
                             {-1, 3}, {3, -1}, {2, 2},   {2, -2},    {2, 3},
                             {0, 0},  {0, 2},  {-1, -1}, {0.1, 0.7}, {-1, 1e-300}};
  for (const auto& p : pairs) {
    const std::string ab = std::to_string(p[0]) + "," + std::to_string(p[1]);
    ops.push_back({"LinearSum(" + ab + ")", linear_sum(p[0], p[1])});
    ops.push_back({"LinearSumIntoY(" + ab + ")", linear_sum_into_y(p[0], p[1])});
    ops.push_back({"LinearSumIntoX(" + ab + ")", linear_sum_into_x(p[0], p[1])});
  }
  for (double c : {1.0, -1.0, 0.0, 3.25}) {
    const std::string s = std::to_string(c);
    ops.push_back({"Scale(" + s + ")", [c](N_Vector x, N_Vector, N_Vector, N_Vector z) {
                     N_VScale(c, x, z);
                     return 0.0;
                   }});
    ops.push_back({"ScaleInPlace(" + s + ")", [c](N_Vector x, N_Vector, N_Vector, N_Vector) {
                     N_VScale(c, x, x);
                     return 0.0;
                   }});
    ops.push_back({"Compare(" + s + ")", [c](N_Vector x, N_Vector, N_Vector, N_Vector z) {
                     N_VCompare(c, x, z);
                     return 0.0;
                   }});
    ops.push_back({"AddConst(" + s + ")", [c](N_Vector x, N_Vector, N_Vector, N_Vector z) {
                     N_VAddConst(x, c, z);
                     return 0.0;
                   }});
  }
  auto elementwise = [&](const char* name, void (*op)(N_Vector, N_Vector, N_Vector)) {
    ops.push_back({name, [op](N_Vector x, N_Vector y, N_Vector, N_Vector z) {
                     op(x, y, z);
                     return 0.0;
                   }});
  };
  elementwise("Prod", N_VProd);
  elementwise("Div", N_VDiv);
  ops.push_back({"Const", [](N_Vector, N_Vector, N_Vector, N_Vector z) {
                   N_VConst(-0.5, z);
                   return 0.0;
                 }});
  ops.push_back({"Abs", [](N_Vector x, N_Vector, N_Vector, N_Vector z) {
                   N_VAbs(x, z);
                   return 0.0;
                 }});
  ops.push_back({"Inv", [](N_Vector x, N_Vector, N_Vector, N_Vector z) {
                   N_VInv(x, z);
                   return 0.0;
                 }});
  ops.push_back(
      {"DotProd", [](N_Vector x, N_Vector y, N_Vector, N_Vector) { return N_VDotProd(x, y); }});
  ops.push_back(
      {"MaxNorm", [](N_Vector x, N_Vector, N_Vector, N_Vector) { return N_VMaxNorm(x); }});
  ops.push_back(
      {"WrmsNorm", [](N_Vector x, N_Vector, N_Vector w, N_Vector) { return N_VWrmsNorm(x, w); }});
  ops.push_back({"WrmsNormMask", [](N_Vector x, N_Vector y, N_Vector w, N_Vector) {
                   return N_VWrmsNormMask(x, y, w);
                 }});
  ops.push_back({"WSqrSumLocal",
                 [](N_Vector x, N_Vector, N_Vector w, N_Vector) { return N_VWSqrSumLocal(x, w); }});
  ops.push_back({"WSqrSumMaskLocal", [](N_Vector x, N_Vector y, N_Vector w, N_Vector) {
                   return N_VWSqrSumMaskLocal(x, y, w);
                 }});
  ops.push_back({"Min", [](N_Vector x, N_Vector, N_Vector, N_Vector) { return N_VMin(x); }});
  ops.push_back(
      {"WL2Norm", [](N_Vector x, N_Vector, N_Vector w, N_Vector) { return N_VWL2Norm(x, w); }});
  ops.push_back({"L1Norm", [](N_Vector x, N_Vector, N_Vector, N_Vector) { return N_VL1Norm(x); }});
  ops.push_back({"InvTest", [](N_Vector x, N_Vector, N_Vector, N_Vector z) {
                   return static_cast<double>(N_VInvTest(x, z));
                 }});
  ops.push_back({"ConstrMask", [](N_Vector x, N_Vector, N_Vector w, N_Vector z) {
                   // Constraints -2, -1, 0, 1, 2 from the weights' signs and sizes.
                   N_VScale(1.0, w, z);
                   double* c = N_VGetArrayPointer(z);
                   for (sunindextype i = 0; i < z->ops->nvgetlocallength(z); ++i)
                     c[i] = std::round(std::fmax(-2.0, std::fmin(2.0, c[i])));
                   return static_cast<double>(N_VConstrMask(z, x, w));
                 }});
  ops.push_back({"MinQuotient",
                 [](N_Vector x, N_Vector y, N_Vector, N_Vector) { return N_VMinQuotient(x, y); }});
  // The fused operations: SUNDIALS' generic fallback over the operations above.
  ops.push_back({"LinearCombination", [](N_Vector x, N_Vector y, N_Vector w, N_Vector z) {
                   double c[] = {0.5, -1.0, 3.0};
                   N_Vector X[] = {x, y, w};
                   N_VLinearCombination(3, c, X, z);
                   return 0.0;
                 }});
  ops.push_back({"ScaleAddMulti", [](N_Vector x, N_Vector y, N_Vector w, N_Vector z) {
                   double a[] = {2.0, -0.25};
                   N_Vector Y[] = {y, w};
                   N_Vector Z[] = {z, w};
                   N_VScaleAddMulti(2, a, x, Y, Z);
                   return 0.0;
                 }});
  ops.push_back({"DotProdMulti", [](N_Vector x, N_Vector y, N_Vector w, N_Vector) {
                   double d[2] = {0.0, 0.0};
                   N_Vector Y[] = {y, w};
                   N_VDotProdMulti(2, x, Y, d);
                   return d[0] - d[1];
                 }});
  // The same with the coefficients the linear sum treats apart, and with the
  // result among the operands, where the order of the steps shows.
  ops.push_back(
      {"LinearCombinationIntoOperands", [](N_Vector x, N_Vector y, N_Vector w, N_Vector z) {
         double c[] = {1.0, -1.0, 2.0, 1.0};
         N_Vector X[] = {z, x, z, y};
         N_VLinearCombination(4, c, X, z);
         double d[] = {-1.0, 0.5};
         N_Vector W[] = {x, w};
         N_VLinearCombination(2, d, W, w);
         return 0.0;
       }});
  ops.push_back({"LinearCombinationOfOne", [](N_Vector x, N_Vector, N_Vector, N_Vector z) {
                   double c[] = {-1.0};
                   N_VLinearCombination(1, c, &x, z);
                   return 0.0;
                 }});
  ops.push_back({"ScaleAddMultiInPlace", [](N_Vector x, N_Vector y, N_Vector w, N_Vector z) {
                   double a[] = {1.0, -1.0, 0.3, 1.0};
                   N_Vector Y[] = {y, w, z, y};
                   N_Vector Z[] = {y, w, x, z};
                   N_VScaleAddMulti(4, a, x, Y, Z);
                   return 0.0;
                 }});
  ops.push_back({"VectorArrays", [](N_Vector x, N_Vector y, N_Vector w, N_Vector z) {
                   N_Vector X[] = {x, y}, Y[] = {w, z}, Z[] = {z, y};
                   N_VLinearSumVectorArray(2, 0.5, X, -1.0, Y, Z);
                   double c[] = {-2.0, 1.0};
                   N_VScaleVectorArray(2, c, Y, X);
                   double norms[4] = {};
                   N_Vector W[] = {w, x};
                   N_VWrmsNormVectorArray(2, X, W, norms);
                   N_VWrmsNormMaskVectorArray(2, Y, W, z, norms + 2);
                   N_Vector C[] = {w};
                   N_VConstVectorArray(1, 0.25, C);
                   return norms[0] - 2 * norms[1] + 4 * norms[2] - 8 * norms[3];
                 }});
  ops.push_back({"ScaleAddMultiVectorArray", [](N_Vector x, N_Vector y, N_Vector w, N_Vector z) {
                   double a[] = {1.5, -1.0};
                   N_Vector X[] = {x, y};
                   N_Vector Y0[] = {w, z}, Y1[] = {z, w};
                   N_Vector Z0[] = {w, x}, Z1[] = {y, w};
                   N_Vector* Y[] = {Y0, Y1};
                   N_Vector* Z[] = {Z0, Z1};
                   N_VScaleAddMultiVectorArray(2, 2, a, X, Y, Z);
                   return 0.0;
                 }});
  ops.push_back(
      {"LinearCombinationVectorArray", [](N_Vector x, N_Vector y, N_Vector w, N_Vector z) {
         double c[] = {0.75, 1.0, -3.0};
         N_Vector X0[] = {x, y}, X1[] = {w, z}, X2[] = {z, x};
         N_Vector* X[] = {X0, X1, X2};
         N_Vector Z[] = {z, w};
         N_VLinearCombinationVectorArray(2, 3, c, X, Z);
         return 0.0;
       }});
  return ops;
}

}  // namespace halvane_test
