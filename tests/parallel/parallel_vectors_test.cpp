// The layer's parallel vectors against SUNDIALS' own on the same ranks: every
// operation of the serial table, each rank holding the inputs as its share,
// must give SUNDIALS' bits, its reductions over the ranks included.
#include <mpi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <nvector/nvector_parallel.h>
#include <sundials/sundials_context.h>

#include "integrator/cvode_classic.h"
#include "integrator/parallel_environment.h"
#include "support/direct_sundials.h"
#include "support/vector_operation_cases.h"

namespace halvane_test {
namespace {

namespace cc = cvode_classic;

SUNContext sundials_context() {
  static SUNContext ctx = direct_sundials::make_context();
  return ctx;
}

long world_handle() { return static_cast<long>(MPI_Comm_c2f(MPI_COMM_WORLD)); }

int ranks() {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

// The four parallel vectors of one kind, this rank's share the inputs' values.
struct Vectors {
  Vectors(const Inputs& in, void* env) {
    const auto n = static_cast<sunindextype>(in.x.size());
    for (N_Vector* v : {&x, &y, &w, &z})
      *v = env ? cc::N_VNew(static_cast<long>(n), env)
               : N_VNew_Parallel(MPI_COMM_WORLD, n, n * ranks(), sundials_context());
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

bool same_bits(N_Vector a, N_Vector b) {
  return NV_LOCLENGTH_P(a) == NV_LOCLENGTH_P(b) &&
         std::memcmp(NV_DATA_P(a), NV_DATA_P(b), NV_LOCLENGTH_P(a) * sizeof(double)) == 0;
}

TEST(DistributedVectors, EveryOperationGivesSundialsBits) {
  for (const Inputs& in : inputs()) {
    const long n = static_cast<long>(in.x.size());
    void* env = cc::M_EnvInit_Parallel(world_handle(), n, n * ranks());
    ASSERT_NE(env, nullptr);
    for (const OperationCase& op : operations()) {
      SCOPED_TRACE(in.name + " " + op.name);
      Vectors layer(in, env), sundials(in, nullptr);
      const double a = op.run(layer.x, layer.y, layer.w, layer.z);
      const double b = op.run(sundials.x, sundials.y, sundials.w, sundials.z);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " against " << b;
      EXPECT_TRUE(same_bits(layer.x, sundials.x)) << "x";
      EXPECT_TRUE(same_bits(layer.y, sundials.y)) << "y";
      EXPECT_TRUE(same_bits(layer.w, sundials.w)) << "w";
      EXPECT_TRUE(same_bits(layer.z, sundials.z)) << "z";
    }
    cc::M_EnvFree_Parallel(env);
  }
}

// The layer's own arithmetic, on the vector and its clones, not SUNDIALS'.
TEST(DistributedVectors, TheLayersParallelVectorsAndClonesUseTheLayersArithmetic) {
  void* env = cc::M_EnvInit_Parallel(world_handle(), 5, 5L * ranks());
  ASSERT_NE(env, nullptr);
  N_Vector v = cc::N_VNew(5, env);
  ASSERT_NE(v, nullptr);
  N_Vector c = N_VClone(v);
  ASSERT_NE(c, nullptr);
  for (N_Vector x : {v, c}) {
    EXPECT_EQ(N_VGetVectorID(x), SUNDIALS_NVEC_PARALLEL);
    EXPECT_NE(x->ops->nvlinearsum, &N_VLinearSum_Parallel);
    EXPECT_NE(x->ops->nvdotprod, &N_VDotProd_Parallel);
    EXPECT_NE(x->ops->nvdotprodlocal, &N_VDotProdLocal_Parallel);
    EXPECT_NE(x->ops->nvdotprodmultilocal, &N_VDotProdMultiLocal_Parallel);
    EXPECT_NE(x->ops->nvlinearcombination, nullptr);
  }
  N_VConst(2.0, c);
  EXPECT_EQ(N_VDotProd(c, c), 20.0 * ranks());
  for (N_Vector x : {c, v}) N_VDestroy(x);
  cc::M_EnvFree_Parallel(env);
}

}  // namespace
}  // namespace halvane_test
