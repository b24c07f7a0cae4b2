// The diurnal component's ports as a driver sees them: a driver that asks
// why it cannot be spread gets the reason and no line of the component's
// own; one that calls distribute as before gets -1 and rank 0's line.
#include <gtest/gtest.h>

#include <string>

#include "framework/Framework.h"
#include "ports/DistributedProblemPort.h"
#include "ports/DistributionReason.h"
#include "ports/ProblemSetupPort.h"
#include "support/captured_output.h"

namespace {

#ifdef DIURNAL_WITH_MPI
// A 2 x 2 grid over 3 ranks: 3 x 1 blocks, one of them empty.
const char kReason[] =
    "a 2 x 2 grid cannot be cut into 3 x 1 blocks of at least one point each; give more points "
    "(mx, my) or fewer ranks";
#else
const char kReason[] =
    "built without MPI, it runs on one rank only; build it with diurnal_halo.cpp and MPI (see "
    "examples/diurnal/CMakeLists.txt)";
#endif

TEST(DiurnalPorts, TheReasonForRefusingRanksGoesToWhoeverAsks) {
  framework::Framework fw;
  std::string error;
  ASSERT_TRUE(fw.loader().load(DIURNAL_LIBRARY, error)) << error;
  ASSERT_TRUE(fw.createInstance("problem", "DiurnalKinetics", error)) << error;
  auto* setup =
      dynamic_cast<ProblemSetupPort*>(fw.services("problem")->providedPort("ProblemSetup"));
  ASSERT_NE(setup, nullptr);
  ASSERT_EQ(setup->configure("mx", 2.0), 0);
  ASSERT_EQ(setup->configure("my", 2.0), 0);
  auto* reasoned = dynamic_cast<DistributionReason*>(setup);
  auto* spread = dynamic_cast<DistributedProblemPort*>(setup);
  ASSERT_NE(reasoned, nullptr);
  ASSERT_NE(spread, nullptr);

  for (int rank : {0, 1}) {
    SCOPED_TRACE(rank);
    std::string why;
    int result = 0;
    CapturedOutput asked =
        capture_output([&] { result = reasoned->distribute_saying_why(0, rank, 3, why); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(why, kReason);
    EXPECT_EQ(asked.err, "");
    CapturedOutput told = capture_output([&] { result = spread->distribute(0, rank, 3); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(told.err, rank == 0 ? std::string("DiurnalKinetics: ") + kReason + "\n" : "");
    EXPECT_EQ(told.out, "");
  }
}

}  // namespace
