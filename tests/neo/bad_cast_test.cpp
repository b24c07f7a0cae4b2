// The cast check: callers use the pointer untested after it, so on null it
// must end the process, after saying where the cast failed.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "neo/BadCastMessage.h"
#include "support/captured_output.h"

TEST(BadCastMessageDeathTest, NullPointerNamesFileAndLineOnStandardErrorThenAborts) {
  EXPECT_EXIT(jcpp::BadCastMessage::checkDynamicCast(nullptr, "bridge/callbacks.cpp", 42),
              testing::KilledBySignal(SIGABRT),
              "^Bad dynamic cast at bridge/callbacks\\.cpp:42\n$");
}

TEST(BadCastMessageDeathTest, NullPointerWithoutAFileNameStillAborts) {
  EXPECT_EXIT(jcpp::BadCastMessage::checkDynamicCast(nullptr, nullptr, 7),
              testing::KilledBySignal(SIGABRT), "^Bad dynamic cast at \\(unknown\\):7\n$");
}

TEST(BadCastMessage, NonNullPointerReturnsSilently) {
  int target = 0;
  const CapturedOutput output =
      capture_output([&] { jcpp::BadCastMessage::checkDynamicCast(&target, __FILE__, __LINE__); });
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(output.out, "");
}
