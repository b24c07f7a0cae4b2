// The bridge on its own: each callback shows the integrator's storage to the
// port held in its record, in the caller's time, with the arguments in order.
#include <gtest/gtest.h>

#include <sundials/sundials_context.h>
#include <sunmatrix/sunmatrix_band.h>

#include "bridge/callbacks.h"
#include "bridge/start_time.h"
#include "harness.h"
#include "support/direct_sundials.h"

namespace halvane_test {
namespace {

using cvode_classic::N_VData;
using cvode_classic::N_VNew;

constexpr int N = 3;

class Bridge : public testing::Test {
 protected:
  void SetUp() override {
    for (N_Vector* v : {&y, &ydot, &fy, &ewt, &r, &z, &work}) {
      *v = N_VNew(N, nullptr);
      ASSERT_NE(*v, nullptr);
    }
    for (int i = 0; i < N; ++i) {
      N_VData(y)[i] = i + 1.0;
      N_VData(ydot)[i] = -7.0;
      N_VData(fy)[i] = 0.5 * i;
      N_VData(ewt)[i] = 1.0;
      N_VData(r)[i] = 2.0 * (i + 1);
      N_VData(z)[i] = 0.0;
    }
    start_time = 1.5;
  }
  void TearDown() override {
    for (N_Vector v : {y, ydot, fy, ewt, r, z, work}) cvode_classic::N_VFree(v);
    start_time = 0.0;
  }
  // Both records, as setup fills them, for a port already narrowed.
  void hold(void* port, int code) {
    f_record = {&f_user, port, N, code};
    jac_record = {&jac_user, port, N, code};
  }
  N_Vector y = nullptr, ydot = nullptr, fy = nullptr, ewt = nullptr, r = nullptr, z = nullptr,
           work = nullptr;
  int f_user = 0, jac_user = 0;
  CallbackData f_record{}, jac_record{};
};

TEST_F(Bridge, RightHandSideReachesTheFirstOperationOfThePortOfEachCode) {
  DenseProblem dense;
  BandProblem band;
  DiagProblem diag;
  SpgmrProblem spgmr;
  struct Case {
    int code;
    void* port;
    RecordingProblem* problem;
  } cases[] = {
      {0, static_cast<DensePort*>(&dense), &dense},
      {1, static_cast<BandPort*>(&band), &band},
      {2, static_cast<DiagPort*>(&diag), &diag},
      {3, static_cast<SpgmrPort*>(&spgmr), &spgmr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    hold(c.port, c.code);
    my_f(N, 2.0, y, ydot, &f_record);
    ASSERT_EQ(c.problem->calls.size(), 1u);
    const PortCall& call = c.problem->calls[0];
    EXPECT_EQ(call.op, "f");
    EXPECT_EQ(call.N, N);
    EXPECT_EQ(call.t, 3.5);
    EXPECT_EQ(call.user_data, &f_user);
    // The views showed the integrator's own storage, and the port wrote into it.
    EXPECT_EQ(call.y, N_VData(y));
    EXPECT_EQ(call.y_size, N);
    EXPECT_EQ(call.ydot, N_VData(ydot));
    EXPECT_EQ(N_VData(ydot)[0], coefficient(0, 0) * 1.0 + coefficient(0, 1) * 2.0);
    EXPECT_EQ(N_VData(ydot)[2], coefficient(2, 1) * 2.0 + coefficient(2, 2) * 3.0);
  }
}

TEST_F(Bridge, RightHandSideWithACodeOutsideTheTableCallsNoPortAndLeavesYdot) {
  for (int code : {-1, 99}) {
    SCOPED_TRACE(code);
    hold(nullptr, code);
    my_f(N, 2.0, y, ydot, &f_record);
    for (int i = 0; i < N; ++i) EXPECT_EQ(N_VData(ydot)[i], -7.0);
  }
}

TEST_F(Bridge, DenseJacobianGetsAViewOfTheColumnsAndTheRightHandSideRecord) {
  DenseProblem dense;
  hold(static_cast<DensePort*>(&dense), 0);
  double block[N * N] = {};
  double* columns[N] = {block, block + N, block + 2 * N};
  cvode_classic::DenseMatRec J{N, columns};
  my_Dense_Jac(N, &J, my_f, &f_record, 2.0, y, fy, ewt, 0.1, 1e-16, &jac_record, nullptr, work,
               work, work);
  ASSERT_EQ(dense.calls.size(), 1u);
  const PortCall& call = dense.calls[0];
  EXPECT_EQ(call.op, "Dense_Jac");
  EXPECT_EQ(call.N, N);
  EXPECT_EQ(call.matrix, static_cast<void*>(columns));
  EXPECT_EQ(call.matrix_size, N);
  EXPECT_EQ(call.f_data, &f_record);  // the record itself, not the driver's pointer in it
  EXPECT_EQ(call.t, 3.5);
  EXPECT_EQ(call.y, N_VData(y));
  EXPECT_EQ(call.ewt, N_VData(ewt));
  EXPECT_EQ(call.user_data, &jac_user);
  EXPECT_EQ(block[0 * N + 1], coefficient(1, 0));  // column 0, row 1
  EXPECT_EQ(block[1 * N + 0], coefficient(0, 1));
}

TEST_F(Bridge, BandJacobianGetsTheMatrixItselfWithMupperBeforeMlower) {
  SUNContext context = direct_sundials::make_context();
  ASSERT_NE(context, nullptr);
  SUNMatrix J = SUNBandMatrix(N, 2, 1, context);
  ASSERT_NE(J, nullptr);
  BandProblem band;
  hold(static_cast<BandPort*>(&band), 1);
  my_Band_Jac(N, 2, 1, J, my_f, &f_record, 2.0, y, fy, ewt, 0.1, 1e-16, &jac_record, nullptr, work,
              work, work);
  ASSERT_EQ(band.calls.size(), 1u);
  const PortCall& call = band.calls[0];
  EXPECT_EQ(call.op, "Band_Jac");
  EXPECT_EQ(call.N, N);
  EXPECT_EQ(call.mupper, 2);
  EXPECT_EQ(call.mlower, 1);
  EXPECT_EQ(call.matrix, static_cast<void*>(J));
  EXPECT_EQ(call.f_data, &f_record);
  EXPECT_EQ(call.t, 3.5);
  EXPECT_EQ(call.y, N_VData(y));
  EXPECT_EQ(call.ewt, N_VData(ewt));
  EXPECT_EQ(call.user_data, &jac_user);
  EXPECT_EQ(SM_ELEMENT_B(J, 1, 0), coefficient(1, 0));
  SUNMatDestroy(J);
  SUNContext_Free(&context);
}

TEST_F(Bridge, PreconditionerCallsPassTheIntegratorsValuesAndHandBackThePortsResult) {
  SpgmrProblem spgmr;
  hold(static_cast<SpgmrPort*>(&spgmr), 3);
  for (int result : {0, 1, -1}) {
    SCOPED_TRACE(result);
    spgmr.calls.clear();
    spgmr.precond_result = result;
    spgmr.psolve_result = result;
    int jcur = 7;
    long nfe = 11;
    EXPECT_EQ(my_Precond(N, 2.0, y, fy, 1, &jcur, 0.25, ewt, 0.125, 1e-16, &nfe, &jac_record, work,
                         work, work),
              result);
    EXPECT_EQ(my_Psolve(N, 2.0, y, fy, work, 0.25, ewt, 0.05, &nfe, r, 2, &jac_record, z), result);
    ASSERT_EQ(spgmr.calls.size(), 2u);
    const PortCall& setup = spgmr.calls[0];
    EXPECT_EQ(setup.op, "Precond");
    EXPECT_EQ(setup.N, N);
    EXPECT_EQ(setup.t, 3.5);
    EXPECT_EQ(setup.y, N_VData(y));
    EXPECT_EQ(setup.fy, N_VData(fy));
    EXPECT_EQ(setup.jok, 1);
    EXPECT_EQ(setup.jcurPtr, &jcur);
    EXPECT_EQ(setup.gamma, 0.25);
    EXPECT_EQ(setup.ewt, N_VData(ewt));
    EXPECT_EQ(setup.h, 0.125);
    EXPECT_EQ(setup.uround, 1e-16);
    EXPECT_EQ(setup.nfePtr, &nfe);
    EXPECT_EQ(setup.user_data, &jac_user);
    EXPECT_EQ(jcur, 0);  // written by the port through the integrator's own flag
    const PortCall& solve = spgmr.calls[1];
    EXPECT_EQ(solve.op, "Psolve");
    EXPECT_EQ(solve.N, N);
    EXPECT_EQ(solve.t, 3.5);
    EXPECT_EQ(solve.y, N_VData(y));
    EXPECT_EQ(solve.fy, N_VData(fy));
    EXPECT_EQ(solve.gamma, 0.25);
    EXPECT_EQ(solve.ewt, N_VData(ewt));
    EXPECT_EQ(solve.delta, 0.05);
    EXPECT_EQ(solve.nfePtr, &nfe);
    EXPECT_EQ(solve.r, N_VData(r));
    EXPECT_EQ(solve.lr, 2);
    EXPECT_EQ(solve.user_data, &jac_user);
    EXPECT_EQ(solve.z, N_VData(z));
    EXPECT_EQ(N_VData(z)[0], N_VData(r)[0] / (1.0 - 0.25 * coefficient(0, 0)));
  }
}

}  // namespace
}  // namespace halvane_test
