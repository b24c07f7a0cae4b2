// Every property a run file may set is a [solver] key of the host, of the
// TOML type its setter takes, and the keys the solver sets itself are not.
#include <gtest/gtest.h>

#include <string>

#include "host/runfile/RunPlan.h"
#include "host_process.h"
#include "properties/property_schema.h"

namespace {

using properties::PropertyKey;
using properties::ValueType;

// A [solver] entry holding the key's default, written as its setter wants it.
std::string entry_for(const PropertyKey& row) {
  const std::string key = row.key;
  switch (row.type) {
    case ValueType::Integer:
      return key + " = " + std::to_string(row.integer) + "\n";
    case ValueType::Flag:
      return key + " = " + (row.integer != 0 ? "true" : "false") + "\n";
    case ValueType::Real:
      return key + " = " + std::to_string(row.real) + "\n";  // "0.000000": a float
    case ValueType::Word:
    case ValueType::FileName:
      return key + " = \"" + row.text + "\"\n";
    case ValueType::IndexedIntegers:
      return "[solver." + key + "]\n" + row.indices[0].name + " = 1\n";
    case ValueType::IndexedReals:
      return "[solver." + key + "]\n" + row.indices[0].name + " = 1.0\n";
    case ValueType::Reals:
      return key + " = [0, 1.0]\n";
  }
  return "";
}

host::SettingKind kind_for(ValueType type) {
  switch (type) {
    case ValueType::Integer:
    case ValueType::Flag:
      return host::SettingKind::Integer;
    case ValueType::Real:
      return host::SettingKind::Real;
    case ValueType::Word:
    case ValueType::FileName:
      return host::SettingKind::Word;
    case ValueType::IndexedIntegers:
      return host::SettingKind::IndexedInteger;
    case ValueType::IndexedReals:
      return host::SettingKind::IndexedReal;
    case ValueType::Reals:
      return host::SettingKind::Reals;
  }
  return host::SettingKind::Word;
}

const char kRunFileHead[] =
    "libraries = [\"libhalvane.so\"]\n"
    "[instances]\n"
    "solver = \"Halvane\"\n"
    "[connections]\n"
    "\"host.ODESolver\" = \"solver.ODESolver\"\n"
    "[output]\n"
    "times = [1.0]\n"
    "[solver]\n";  // line 8

TEST(RunFileKeys, EveryKeyARunFileMaySetIsReadWithItsSetter) {
  host_test::ScratchDirectory scratch;
  for (const PropertyKey& row : properties::kPropertySchema) {
    SCOPED_TRACE(row.key);
    scratch.write("run.toml", kRunFileHead + entry_for(row));
    host::RunPlan plan;
    std::string error;
    const bool read = host::read_run_file(scratch.path() + "/run.toml", plan, error);
    if (!row.run_file) {
      EXPECT_FALSE(read);
      EXPECT_EQ(error, scratch.path() + "/run.toml:9: solver." + row.key + ": unknown key");
      continue;
    }
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(plan.solver.size(), 1u);
    EXPECT_EQ(plan.solver[0].key, row.key);
    EXPECT_EQ(plan.solver[0].kind, kind_for(row.type));
  }
}

}  // namespace
