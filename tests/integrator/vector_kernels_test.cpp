// The layer's vector arithmetic against SUNDIALS' serial vector (whose fused
// operations are off by default, so SUNDIALS' generic fallback runs them):
// each operation on the same awkward inputs must give the same bits.
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>

#include "integrator/cvode_classic.h"
#include "support/direct_sundials.h"
#include "support/vector_operation_cases.h"

namespace {

namespace cc = cvode_classic;
using halvane_test::Inputs;
using halvane_test::inputs;
using halvane_test::OperationCase;
using halvane_test::operations;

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
  // The fused and array operations too, not SUNDIALS' generic fallback.
  for (const void* op : {reinterpret_cast<void*>(v->ops->nvlinearcombination),
                         reinterpret_cast<void*>(v->ops->nvscaleaddmulti),
                         reinterpret_cast<void*>(v->ops->nvdotprodmulti),
                         reinterpret_cast<void*>(v->ops->nvlinearsumvectorarray),
                         reinterpret_cast<void*>(v->ops->nvscalevectorarray),
                         reinterpret_cast<void*>(v->ops->nvconstvectorarray),
                         reinterpret_cast<void*>(v->ops->nvwrmsnormvectorarray),
                         reinterpret_cast<void*>(v->ops->nvwrmsnormmaskvectorarray),
                         reinterpret_cast<void*>(v->ops->nvscaleaddmultivectorarray),
                         reinterpret_cast<void*>(v->ops->nvlinearcombinationvectorarray)})
    EXPECT_NE(op, nullptr);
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
