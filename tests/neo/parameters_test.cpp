// Parameter records keep what their constructor was given. The component reads
// only `value`, and builds its records from buffers it may reuse, so strings
// must be copies.
#include "neo/Parameters.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A string in a heap buffer the test can overwrite and then free.
struct Buffer {
  explicit Buffer(const char* text) : bytes(text, text + std::strlen(text) + 1) {}
  char* get() { return bytes.data(); }
  void scribble_and_free() {
    std::fill(bytes.begin(), bytes.end() - 1, 'X');
    std::vector<char>().swap(bytes);
  }
  std::vector<char> bytes;
};

}  // namespace

TEST(Parameters, IntAndDoubleRecordsHoldTheirValueAndBounds) {
  struct IntCase {
    int value, lower, upper;
  };
  for (const IntCase& c : {IntCase{1, 1, INT_MAX}, IntCase{-4, INT_MIN, 0}, IntCase{0, 0, 0}}) {
    SCOPED_TRACE(c.value);
    const std::unique_ptr<IntParameter> record =
        std::make_unique<IntParameter>("N", "number of equations", "N", c.value, c.lower, c.upper);
    EXPECT_EQ(record->value, c.value);
    EXPECT_EQ(record->lower, c.lower);
    EXPECT_EQ(record->upper, c.upper);
  }
  struct DoubleCase {
    double value, lower, upper;
  };
  for (const DoubleCase& c : {DoubleCase{1.0e-4, 0.0, 1.0}, DoubleCase{-0.0, -DBL_MAX, DBL_MAX},
                              DoubleCase{1.0e200, DBL_MIN, 1.0e300}}) {
    SCOPED_TRACE(c.value);
    const std::unique_ptr<DoubleParameter> record = std::make_unique<DoubleParameter>(
        "reltol", "relative tolerance", "rtol", c.value, c.lower, c.upper);
    EXPECT_EQ(record->value, c.value);
    EXPECT_EQ(record->lower, c.lower);
    EXPECT_EQ(record->upper, c.upper);
  }
  for (bool value : {true, false}) {
    const std::unique_ptr<BoolParameter> record =
        std::make_unique<BoolParameter>("PrintStats", "print statistics", "stats", value);
    EXPECT_EQ(record->value, value);
  }
}

TEST(Parameters, RecordsCopyEveryStringTheyAreGiven) {
  Buffer name("errfp"), description("error file"), label("err"), value("cvode.log");
  const std::unique_ptr<StringParameter> text =
      std::make_unique<StringParameter>(name.get(), description.get(), label.get(), value.get());
  const std::unique_ptr<IntParameter> integer =
      std::make_unique<IntParameter>(name.get(), description.get(), label.get(), 3, 0, 9);
  const std::unique_ptr<DoubleParameter> real =
      std::make_unique<DoubleParameter>(name.get(), description.get(), label.get(), 0.5, 0, 1);
  const std::unique_ptr<BoolParameter> flag =
      std::make_unique<BoolParameter>(name.get(), description.get(), label.get(), true);
  name.scribble_and_free();
  description.scribble_and_free();
  label.scribble_and_free();
  value.scribble_and_free();

  EXPECT_STREQ(text->value, "cvode.log");
  EXPECT_EQ(text->name, "errfp");
  EXPECT_EQ(text->description, "error file");
  EXPECT_EQ(text->label, "err");
  EXPECT_EQ(integer->name, "errfp");
  EXPECT_EQ(real->description, "error file");
  EXPECT_EQ(flag->label, "err");
}

TEST(Parameters, StringRecordValueMayBeEmpty) {
  const std::unique_ptr<StringParameter> record =
      std::make_unique<StringParameter>("errfp", "error file", "err", "");
  ASSERT_NE(record->value, nullptr);
  EXPECT_STREQ(record->value, "");
}
