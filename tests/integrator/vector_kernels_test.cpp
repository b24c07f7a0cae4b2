// The layer's vector arithmetic against SUNDIALS' serial vector: each
// operation on the same awkward inputs must give the same bits.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>

#include "integrator/cvode_classic.h"
#include "support/direct_sundials.h"

namespace {

namespace cc = cvode_classic;

class Context {
 public:
  Context() : ctx_(direct_sundials::make_context()) {}
  ~Context() { SUNContext_Free(&ctx_); }
  SUNContext get() const { return ctx_; }

 private:
  SUNContext ctx_ = nullptr;
};

SUNContext sundials_context() {
  static Context context;
  return context.get();
}

// x, y, w and z, each of one length; w doubles as the mask or the constraints.
struct Inputs {
  std::string name;
  std::vector<double> x, y, w, z;
};

const double inf = std::numeric_limits<double>::infinity();

std::vector<Inputs> inputs() {
  return {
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

Operation linear_sum(double a, double b) {
  return [=](N_Vector x, N_Vector y, N_Vector, N_Vector z) {
    N_VLinearSum(a, x, b, y, z);
    return 0.0;
  };
}
// z = y, z = x: the in-place forms.
Operation linear_sum_into_y(double a, double b) {
  return [=](N_Vector x, N_Vector y, N_Vector, N_Vector) {
    N_VLinearSum(a, x, b, y, y);
    return 0.0;
  };
}
Operation linear_sum_into_x(double a, double b) {
  return [=](N_Vector x, N_Vector y, N_Vector, N_Vector) {
    N_VLinearSum(a, x, b, y, x);
    return 0.0;
  };
}

std::vector<OperationCase> operations() {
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
                   for (sunindextype i = 0; i < N_VGetLength(z); ++i)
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
  return ops;
}

// The four vectors of one kind with the inputs' values.
struct Vectors {
  Vectors(const Inputs& in, bool layer) {
    const auto n = static_cast<sunindextype>(in.x.size());
    for (N_Vector* v : {&x, &y, &w, &z})
      *v = layer ? cc::N_VNew(static_cast<long>(n), nullptr) : N_VNew_Serial(n, sundials_context());
    std::memcpy(N_VGetArrayPointer(x), in.x.data(), n * sizeof(double));
    std::memcpy(N_VGetArrayPointer(y), in.y.data(), n * sizeof(double));
    std::memcpy(N_VGetArrayPointer(w), in.w.data(), n * sizeof(double));
    std::memcpy(N_VGetArrayPointer(z), in.z.data(), n * sizeof(double));
  }
  ~Vectors() {
    for (N_Vector v : {x, y, w, z}) N_VDestroy(v);
  }
  Vectors(const Vectors&) = delete;
  Vectors& operator=(const Vectors&) = delete;
  N_Vector x, y, w, z;
};

void expect_same_bits(N_Vector a, N_Vector b, const char* which) {
  const sunindextype n = N_VGetLength(a);
  ASSERT_EQ(n, N_VGetLength(b));
  EXPECT_EQ(std::memcmp(N_VGetArrayPointer(a), N_VGetArrayPointer(b), n * sizeof(double)), 0)
      << which;
}

TEST(VectorKernels, EveryOperationGivesSundialsBits) {
  for (const Inputs& in : inputs()) {
    for (const OperationCase& op : operations()) {
      SCOPED_TRACE(in.name + " " + op.name);
      Vectors layer(in, true), sundials(in, false);
      const double a = op.run(layer.x, layer.y, layer.w, layer.z);
      const double b = op.run(sundials.x, sundials.y, sundials.w, sundials.z);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " against " << b;
      expect_same_bits(layer.x, sundials.x, "x");
      expect_same_bits(layer.y, sundials.y, "y");
      expect_same_bits(layer.w, sundials.w, "w");
      expect_same_bits(layer.z, sundials.z, "z");
    }
  }
}

TEST(VectorKernels, TheLayersVectorsAndTheirClonesUseTheLayersArithmetic) {
  N_Vector v = cc::N_VNew(4, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(v->ops->nvlinearsum, &N_VLinearSum_Serial);
  EXPECT_NE(v->ops->nvwrmsnorm, &N_VWrmsNorm_Serial);
  EXPECT_EQ(N_VGetVectorID(v), SUNDIALS_NVEC_SERIAL);
  N_Vector c = N_VClone(v);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ops->nvlinearsum, v->ops->nvlinearsum);
  EXPECT_EQ(N_VGetLength(c), 4);
  EXPECT_NE(N_VGetArrayPointer(c), N_VGetArrayPointer(v));
  N_VConst(2.0, c);
  EXPECT_EQ(N_VMaxNorm(v), 0.0);
  N_Vector e = N_VCloneEmpty(v);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(N_VGetLength(e), 4);
  EXPECT_EQ(N_VGetArrayPointer(e), nullptr);
  N_VSetArrayPointer(N_VGetArrayPointer(c), e);
  EXPECT_EQ(N_VMaxNorm(e), 2.0);
  for (N_Vector x : {e, c, v}) N_VDestroy(x);
}

}  // namespace
