// The recording services object: use counts, the line an unconnected getPort
// writes, releases without a use, and the registration record.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "framework/FrameworkMessages.h"
#include "framework/InstanceServices.h"
#include "neo/Port.h"
#include "support/captured_output.h"

namespace {

using framework::InstanceServices;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class PlainPort : public virtual neo::cca::Port {};

TEST(InstanceServices, CountsEveryGetAndReleaseAndTheUsesOutstanding) {
  InstanceServices services("solver");
  PlainPort dense, band;
  services.registerUsesPort("DenseJacobian", "DensePort");
  services.registerUsesPort("Band", "BandPort");
  services.connect("DenseJacobian", &dense);
  services.connect("Band", &band);

  CaptureStderr();
  EXPECT_EQ(services.getPort("DenseJacobian"), &dense);
  EXPECT_EQ(services.getPort("DenseJacobian"), &dense);
  EXPECT_EQ(services.getPort("Band"), &band);
  services.releasePort("DenseJacobian");
  EXPECT_EQ(GetCapturedStderr(), "");

  EXPECT_EQ(services.getPortCalls("DenseJacobian"), 2);
  EXPECT_EQ(services.releasePortCalls("DenseJacobian"), 1);
  EXPECT_EQ(services.outstandingUses("DenseJacobian"), 1);
  EXPECT_EQ(services.outstandingUses("Band"), 1);
  EXPECT_EQ(services.totalOutstandingUses(), 2);
  EXPECT_EQ(services.getPortCalls("Diag"), 0);
  EXPECT_TRUE(services.errors().empty());
  const std::vector<std::string> calls = {"registerUsesPort DenseJacobian DensePort",
                                          "registerUsesPort Band BandPort",
                                          "getPort DenseJacobian",
                                          "getPort DenseJacobian",
                                          "getPort Band",
                                          "releasePort DenseJacobian"};
  EXPECT_EQ(services.calls(), calls);
}

TEST(InstanceServices, WithoutTheCallRecordStillCountsAndReportsErrors) {
  InstanceServices services("solver");
  PlainPort dense;
  services.registerUsesPort("DenseJacobian", "DensePort");
  services.connect("DenseJacobian", &dense);
  services.setRecordingCalls(false);
  EXPECT_FALSE(services.recordingCalls());

  CaptureStderr();
  EXPECT_EQ(services.getPort("DenseJacobian"), &dense);
  services.releasePort("DenseJacobian");
  services.releasePort("DenseJacobian");  // no use outstanding
  const std::string err = GetCapturedStderr();

  EXPECT_EQ(services.getPortCalls("DenseJacobian"), 1);
  EXPECT_EQ(services.releasePortCalls("DenseJacobian"), 2);
  EXPECT_EQ(services.totalOutstandingUses(), 0);
  EXPECT_EQ(services.errors().size(), 1u);
  EXPECT_EQ(err, services.errors().at(0) + "\n");
  const std::vector<std::string> before = {"registerUsesPort DenseJacobian DensePort"};
  EXPECT_EQ(services.calls(), before);

  services.setRecordingCalls(true);
  services.removeProvidesPort("none");
  ASSERT_EQ(services.calls().size(), 2u);
  EXPECT_EQ(services.calls().back(), "removeProvidesPort none");
}

struct UnservedGetPort {
  const char* what;
  bool registered;
  bool connected;
  const char* line;  // the exact bytes on standard error
};

std::ostream& operator<<(std::ostream& out, const UnservedGetPort& c) { return out << c.what; }

class UnservedGetPortTest : public testing::TestWithParam<UnservedGetPort> {};

TEST_P(UnservedGetPortTest, WritesOneLineNamingInstanceAndPortAndStartsNoUse) {
  const UnservedGetPort& c = GetParam();
  InstanceServices services("solver");
  PlainPort port;
  if (c.registered) services.registerUsesPort("Band", "BandPort");
  if (c.connected) services.connect("Band", &port);

  neo::cca::Port* got = &port;
  const CapturedOutput output = capture_output([&] { got = services.getPort("Band"); });
  EXPECT_EQ(output.err, c.line);
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(services.getPortCalls("Band"), 1);
  EXPECT_EQ(services.outstandingUses("Band"), 0);
  EXPECT_TRUE(services.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnservedGetPortTest,
    testing::Values(
        UnservedGetPort{"RegisteredNotConnected", true, false,
                        "framework: uses port \"Band\" of instance \"solver\" is not connected\n"},
        UnservedGetPort{"NeverRegistered", false, false,
                        "framework: instance \"solver\" has no uses port \"Band\"\n"},
        UnservedGetPort{"ConnectedNeverRegistered", false, true,
                        "framework: instance \"solver\" has no uses port \"Band\"\n"}),
    [](const testing::TestParamInfo<UnservedGetPort>& info) { return info.param.what; });

TEST(InstanceServices, UnconnectedLineIsTheNamedMessage) {
  InstanceServices services("solver");
  services.registerUsesPort("Band", "BandPort");
  CaptureStderr();
  services.getPort("Band");
  const std::string line =
      framework::formatMessage(framework::messages::kUsesPortNotConnected, "Band", "solver");
  EXPECT_EQ(GetCapturedStderr(), line + "\n");
}

TEST(InstanceServices, DisconnectEndsTheServingButNotTheUseTaken) {
  InstanceServices services("solver");
  PlainPort port;
  services.registerUsesPort("Band", "BandPort");
  services.connect("Band", &port);
  ASSERT_EQ(services.getPort("Band"), &port);
  services.disconnect("Band");
  EXPECT_FALSE(services.isConnected("Band"));

  CaptureStderr();
  EXPECT_EQ(services.getPort("Band"), nullptr);
  services.releasePort("Band");  // ends the use begun while connected
  EXPECT_EQ(GetCapturedStderr(),
            "framework: uses port \"Band\" of instance \"solver\" is not connected\n");
  EXPECT_EQ(services.outstandingUses("Band"), 0);
  EXPECT_TRUE(services.errors().empty());
}

struct ReleaseWithoutUse {
  const char* what;
  const char* port;  // "Band" is connected, "Diag" registered only, "Spgmr" unknown
  int gets;          // getPort calls first
  int releases;      // then releasePort calls, before the one without a use
};

std::ostream& operator<<(std::ostream& out, const ReleaseWithoutUse& c) { return out << c.what; }

class ReleaseWithoutUseTest : public testing::TestWithParam<ReleaseWithoutUse> {};

TEST_P(ReleaseWithoutUseTest, IsRecordedAsAnErrorAndReportedInOneLine) {
  const ReleaseWithoutUse& c = GetParam();
  InstanceServices services("solver");
  PlainPort port;
  services.registerUsesPort("Band", "BandPort");
  services.registerUsesPort("Diag", "DiagPort");
  services.connect("Band", &port);
  CaptureStderr();  // an unserved getPort's own line is checked above
  for (int i = 0; i < c.gets; ++i) services.getPort(c.port);
  for (int i = 0; i < c.releases; ++i) services.releasePort(c.port);
  GetCapturedStderr();

  const CapturedOutput output = capture_output([&] { services.releasePort(c.port); });
  const std::string line = std::string("framework: instance \"solver\" released port \"") + c.port +
                           "\" with no use outstanding";
  EXPECT_EQ(output.err, line + "\n");
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(services.errors(), std::vector<std::string>{line});
  EXPECT_EQ(services.outstandingUses(c.port), 0);
  EXPECT_EQ(services.releasePortCalls(c.port), c.releases + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseWithoutUseTest,
    testing::Values(ReleaseWithoutUse{"NeverAcquired", "Band", 0, 0},
                    ReleaseWithoutUse{"ReleasedOnceTooOften", "Band", 2, 2},
                    ReleaseWithoutUse{"AfterAGetPortThatReturnedNull", "Diag", 1, 0},
                    ReleaseWithoutUse{"NeverRegistered", "Spgmr", 0, 0}),
    [](const testing::TestParamInfo<ReleaseWithoutUse>& info) { return info.param.what; });

TEST(InstanceServices, RecordsProvidedPortsAndTheReleaseTarget) {
  InstanceServices services("solver");
  PlainPort port;
  services.addProvidesPort(&port, "ODESolver", "CvodePort");
  services.registerForRelease(nullptr);
  EXPECT_EQ(services.providedPort("ODESolver"), &port);
  EXPECT_EQ(services.providedPortType("ODESolver"), "CvodePort");
  EXPECT_EQ(services.releaseTarget(), nullptr);

  services.removeProvidesPort("ODESolver");
  EXPECT_EQ(services.providedPort("ODESolver"), nullptr);
  EXPECT_EQ(services.providedPortType("ODESolver"), "");
  EXPECT_TRUE(services.errors().empty());
  const std::vector<std::string> calls = {"addProvidesPort ODESolver CvodePort",
                                          "registerForRelease", "removeProvidesPort ODESolver"};
  EXPECT_EQ(services.calls(), calls);
}

TEST(InstanceServices, RegisteringTheSameThingAgainChangesNothing) {
  InstanceServices services("solver");
  PlainPort port;
  for (int i = 0; i < 2; ++i) {
    services.registerUsesPort("Band", "BandPort");
    services.addProvidesPort(&port, "ODESolver", "CvodePort");
  }
  EXPECT_TRUE(services.errors().empty());
  EXPECT_EQ(services.usesPortType("Band"), "BandPort");
  EXPECT_EQ(services.providedPort("ODESolver"), &port);
}

TEST(InstanceServices, ConflictingRegistrationsAreRecordedAndTheFirstKept) {
  InstanceServices services("solver");
  PlainPort first, second;
  services.registerUsesPort("Band", "BandPort");
  services.addProvidesPort(&first, "ODESolver", "CvodePort");

  CaptureStderr();
  services.registerUsesPort("Band", "DensePort");
  services.addProvidesPort(&second, "ODESolver", "CvodePort");
  services.addProvidesPort(&first, "ODESolver", "DiagPort");
  services.addProvidesPort(nullptr, "Other", "CvodePort");
  services.removeProvidesPort("Missing");
  EXPECT_EQ(GetCapturedStderr(), "");

  const std::vector<std::string> errors = {
      "framework: instance \"solver\" registered uses port \"Band\" again as \"DensePort\", was "
      "\"BandPort\"",
      "framework: instance \"solver\" provides a different port as \"ODESolver\" already",
      "framework: instance \"solver\" provides a different port as \"ODESolver\" already",
      "framework: instance \"solver\" provided a null port as \"Other\"",
      "framework: instance \"solver\" removed port \"Missing\", which it does not provide"};
  EXPECT_EQ(services.errors(), errors);
  EXPECT_EQ(services.usesPortType("Band"), "BandPort");
  EXPECT_EQ(services.providedPort("ODESolver"), &first);
  EXPECT_EQ(services.providedPortType("ODESolver"), "CvodePort");
  EXPECT_EQ(services.providedPort("Other"), nullptr);
}

}  // namespace
