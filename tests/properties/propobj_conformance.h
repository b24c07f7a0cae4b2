// The PropObj conformance suite: written once against the interface. An
// implementation runs it by instantiating PropObjConformance with a factory:
//   INSTANTIATE_TEST_SUITE_P(mine, PropObjConformance,
//                            testing::Values(PropObjImplementation{"mine", &make_mine}),
//                            PropObjImplementationName);
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "ports/PropObj.h"
#include "support/scratch_directory.h"

struct PropObjImplementation {
  const char* name;  // names the test instances; letters, digits and '_' only
  std::unique_ptr<PropObj> (*make)();
};

inline void PrintTo(const PropObjImplementation& implementation, std::ostream* os) {
  *os << implementation.name;
}

inline std::string PropObjImplementationName(
    const testing::TestParamInfo<PropObjImplementation>& info) {
  return info.param.name;
}

class PropObjConformance : public testing::TestWithParam<PropObjImplementation> {
 protected:
  void SetUp() override;

  ScratchDirectory scratch;  // declared first: outlives the store
  std::unique_ptr<PropObj> store;
};
