// The framework: instances with their own services, connections and their
// checks, and teardown (releaseServices with the instance's own services,
// then deletion, newest first).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "RecordingComponent.h"
#include "framework/Framework.h"

namespace {

using framework::Framework;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const ComponentPlan kUser{true, {{"DenseJacobian", "DensePort"}, {"Band", "BandPort"}}, {}};
const ComponentPlan kProvider{true, {}, {{"Dense", "DensePort"}, {"Cvode", "CvodePort"}}};

TEST(Framework, GivesEachInstanceItsOwnServicesThroughSetServices) {
  std::vector<std::string> journal;
  Framework fw;
  auto* a = new RecordingComponent("a", journal, kUser);
  auto* b = new RecordingComponent("b", journal, kProvider);
  std::string error;
  ASSERT_TRUE(fw.addInstance("a", a, error)) << error;
  ASSERT_TRUE(fw.addInstance("b", b, error)) << error;

  EXPECT_EQ(journal, (std::vector<std::string>{"setServices a", "setServices b"}));
  ASSERT_NE(fw.services("a"), nullptr);
  EXPECT_EQ(a->services, fw.services("a"));
  EXPECT_EQ(b->services, fw.services("b"));
  EXPECT_NE(fw.services("a"), fw.services("b"));
  EXPECT_EQ(fw.services("a")->instanceName(), "a");
  EXPECT_EQ(fw.component("b"), b);
  EXPECT_EQ(fw.services("c"), nullptr);
  EXPECT_EQ(fw.component("c"), nullptr);
  EXPECT_EQ(fw.instanceNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fw.services("a")->usesPortType("Band"), "BandPort");
}

TEST(Framework, CallRecordSwitchReachesPresentAndLaterInstances) {
  std::vector<std::string> journal;
  Framework fw;
  std::string error;
  ASSERT_TRUE(fw.addInstance("a", new RecordingComponent("a", journal, kUser), error));
  const std::vector<std::string> registrations = fw.services("a")->calls();
  ASSERT_FALSE(registrations.empty());
  fw.setRecordingCalls(false);
  ASSERT_TRUE(fw.addInstance("b", new RecordingComponent("b", journal, kUser), error));
  EXPECT_FALSE(fw.services("a")->recordingCalls());
  EXPECT_FALSE(fw.services("b")->recordingCalls());
  fw.services("a")->removeProvidesPort("none");
  EXPECT_EQ(fw.services("a")->calls(), registrations);
  EXPECT_TRUE(fw.services("b")->calls().empty());
  EXPECT_TRUE(fw.services("b")->hasUsesPort("Band"));
}

TEST(Framework, RejectedInstancesAreDeletedAndNamed) {
  std::vector<std::string> journal;
  Framework fw;
  std::string error;
  ASSERT_TRUE(fw.addInstance("a", new RecordingComponent("a", journal), error));

  EXPECT_FALSE(fw.addInstance("a", new RecordingComponent("second a", journal), error));
  EXPECT_EQ(error, "framework: an instance named \"a\" exists already");
  EXPECT_FALSE(fw.addInstance("", new RecordingComponent("unnamed", journal), error));
  EXPECT_EQ(error, "framework: an instance needs a non-empty name");
  EXPECT_FALSE(fw.addInstance("b", nullptr, error));
  EXPECT_EQ(error, "framework: no component given for instance \"b\"");

  EXPECT_EQ(journal,
            (std::vector<std::string>{"setServices a", "delete second a", "delete unnamed"}));
  EXPECT_EQ(fw.instanceNames(), std::vector<std::string>{"a"});
}

TEST(Framework, ConnectHandsTheProvidedPortToTheUser) {
  std::vector<std::string> journal;
  Framework fw;
  std::string error;
  auto* provider = new RecordingComponent("p", journal, kProvider);
  ASSERT_TRUE(fw.addInstance("u", new RecordingComponent("u", journal, kUser), error));
  ASSERT_TRUE(fw.addInstance("p", provider, error));
  ASSERT_TRUE(fw.connect("u", "DenseJacobian", "p", "Dense", error)) << error;

  neo::cca::Port* port = fw.services("u")->getPort("DenseJacobian");
  EXPECT_EQ(dynamic_cast<DensePort*>(port), static_cast<DensePort*>(provider));
  EXPECT_EQ(fw.services("u")->outstandingUses("DenseJacobian"), 1);
  EXPECT_FALSE(fw.services("u")->isConnected("Band"));
  fw.services("u")->releasePort("DenseJacobian");
}

struct ConnectCase {
  const char* what;
  const char* user;
  const char* uses_port;
  const char* provider;
  const char* provides_port;
  const char* error;
};

std::ostream& operator<<(std::ostream& out, const ConnectCase& c) { return out << c.what; }

class ConnectErrorTest : public testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectErrorTest, NamesTheInstanceAndPortAndConnectsNothing) {
  const ConnectCase& c = GetParam();
  std::vector<std::string> journal;
  Framework fw;
  std::string error;
  ASSERT_TRUE(fw.addInstance("u", new RecordingComponent("u", journal, kUser), error));
  ASSERT_TRUE(fw.addInstance("p", new RecordingComponent("p", journal, kProvider), error));

  EXPECT_FALSE(fw.connect(c.user, c.uses_port, c.provider, c.provides_port, error));
  EXPECT_EQ(error, c.error);
  EXPECT_FALSE(fw.services("u")->isConnected("Band"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectErrorTest,
    testing::Values(
        ConnectCase{"UnknownUser", "x", "Band", "p", "Dense", "framework: no instance named \"x\""},
        ConnectCase{"UnknownProvider", "u", "Band", "x", "Dense",
                    "framework: no instance named \"x\""},
        ConnectCase{"NoSuchUsesPort", "u", "Spgmr", "p", "Dense",
                    "framework: instance \"u\" has no uses port \"Spgmr\""},
        ConnectCase{"UsesPortNameGivenAsProvided", "u", "Band", "p", "Band",
                    "framework: instance \"p\" provides no port \"Band\""},
        ConnectCase{"TypesDiffer", "u", "Band", "p", "Dense",
                    "framework: cannot connect uses port \"Band\" of instance \"u\" (type "
                    "\"BandPort\") to port \"Dense\" of instance \"p\" (type \"DensePort\")"}),
    [](const testing::TestParamInfo<ConnectCase>& info) { return info.param.what; });

TEST(Framework, ConnectRefusesAUsesPortConnectedAlready) {
  std::vector<std::string> journal;
  Framework fw;
  std::string error;
  ASSERT_TRUE(fw.addInstance("u", new RecordingComponent("u", journal, kUser), error));
  ASSERT_TRUE(fw.addInstance("p", new RecordingComponent("p", journal, kProvider), error));
  auto* q = new RecordingComponent("q", journal, kProvider);
  ASSERT_TRUE(fw.addInstance("q", q, error));
  ASSERT_TRUE(fw.connect("u", "DenseJacobian", "p", "Dense", error));

  EXPECT_FALSE(fw.connect("u", "DenseJacobian", "q", "Dense", error));
  EXPECT_EQ(error, "framework: uses port \"DenseJacobian\" of instance \"u\" is connected already");
  neo::cca::Port* port = fw.services("u")->getPort("DenseJacobian");
  EXPECT_EQ(port, fw.services("p")->providedPort("Dense"));
  EXPECT_NE(port, static_cast<neo::cca::Port*>(q));
  fw.services("u")->releasePort("DenseJacobian");
}

TEST(Framework, DestroyReleasesWithTheInstancesOwnServicesThenDeletes) {
  std::vector<std::string> journal;
  Framework fw;
  std::string error;
  ASSERT_TRUE(fw.addInstance("a", new RecordingComponent("a", journal), error));
  ASSERT_TRUE(fw.addInstance("b", new RecordingComponent("b", journal), error));
  journal.clear();

  fw.destroyInstance("a");
  EXPECT_EQ(journal, (std::vector<std::string>{"releaseServices a own", "delete a"}));
  EXPECT_EQ(fw.services("a"), nullptr);
  EXPECT_EQ(fw.instanceNames(), std::vector<std::string>{"b"});

  fw.destroyInstance("a");  // gone already
  fw.destroyInstance("never");
  EXPECT_EQ(journal.size(), 2u);
}

TEST(Framework, DestroyWithoutReleaseRegistrationOnlyDeletes) {
  std::vector<std::string> journal;
  Framework fw;
  std::string error;
  ComponentPlan silent;
  silent.register_for_release = false;
  ASSERT_TRUE(fw.addInstance("a", new RecordingComponent("a", journal, silent), error));
  journal.clear();
  fw.destroyInstance("a");
  EXPECT_EQ(journal, std::vector<std::string>{"delete a"});
}

TEST(Framework, DestructorDestroysTheRemainingInstancesNewestFirst) {
  std::vector<std::string> journal;
  {
    Framework fw;
    std::string error;
    for (const char* name : {"a", "b", "c", "d"}) {
      ASSERT_TRUE(fw.addInstance(name, new RecordingComponent(name, journal), error));
    }
    fw.destroyInstance("b");
    journal.clear();
  }
  EXPECT_EQ(journal,
            (std::vector<std::string>{"releaseServices d own", "delete d", "releaseServices c own",
                                      "delete c", "releaseServices a own", "delete a"}));
}

TEST(Framework, DestroyingTheProviderDisconnectsItsUsers) {
  std::vector<std::string> journal;
  Framework fw;
  std::string error;
  ASSERT_TRUE(fw.addInstance("u", new RecordingComponent("u", journal, kUser), error));
  ASSERT_TRUE(fw.addInstance("p", new RecordingComponent("p", journal, kProvider), error));
  ASSERT_TRUE(fw.addInstance("q", new RecordingComponent("q", journal, kProvider), error));
  ASSERT_TRUE(fw.connect("u", "DenseJacobian", "p", "Dense", error));

  fw.destroyInstance("p");
  EXPECT_FALSE(fw.services("u")->isConnected("DenseJacobian"));
  CaptureStderr();
  EXPECT_EQ(fw.services("u")->getPort("DenseJacobian"), nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "framework: uses port \"DenseJacobian\" of instance \"u\" is not connected\n");

  ASSERT_TRUE(fw.connect("u", "DenseJacobian", "q", "Dense", error)) << error;
  EXPECT_EQ(fw.services("u")->getPort("DenseJacobian"), fw.services("q")->providedPort("Dense"));
  fw.services("u")->releasePort("DenseJacobian");
}

TEST(Framework, CreatesInstancesOfLoadedClasses) {
  Framework fw;
  std::string error;
  ASSERT_TRUE(fw.loader().load(DENSE_PROVIDER_LIBRARY, error)) << error;
  ASSERT_TRUE(fw.createInstance("p", "DenseProvider", error)) << error;
  EXPECT_NE(dynamic_cast<DensePort*>(fw.services("p")->providedPort("Dense")), nullptr);

  EXPECT_FALSE(fw.createInstance("q", "Halvane", error));
  EXPECT_EQ(error, "framework: no loaded component library offers class \"Halvane\"");
  EXPECT_FALSE(fw.createInstance("p", "DenseProvider", error));
  EXPECT_EQ(error, "framework: an instance named \"p\" exists already");
  EXPECT_EQ(fw.instanceNames(), std::vector<std::string>{"p"});
}

}  // namespace
