// A port created in one component library narrows with dynamic_cast in
// another: both see the one DensePort type of the shared interface library,
// although each is built with hidden visibility.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/Framework.h"
#include "neo/Port.h"
#include "ports/DensePort.h"

namespace {

using NarrowToDense = DensePort* (*)(neo::cca::Port*);

class OtherPort : public virtual neo::cca::Port {};

TEST(CrossLibraryCast, PortFromOneLibraryNarrowsToDensePortInAnother) {
  framework::Framework fw;
  std::string error;
  ASSERT_TRUE(fw.loader().load(DENSE_PROVIDER_LIBRARY, error)) << error;
  ASSERT_TRUE(fw.createInstance("problem", "DenseProvider", error)) << error;
  neo::cca::Port* port = fw.services("problem")->providedPort("Dense");
  ASSERT_NE(port, nullptr);

  void* narrower = dlopen(DENSE_NARROWER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(narrower, nullptr) << dlerror();
  auto narrow = reinterpret_cast<NarrowToDense>(dlsym(narrower, "narrow_to_dense"));
  ASSERT_NE(narrow, nullptr);

  DensePort* dense = narrow(port);
  ASSERT_NE(dense, nullptr);
  EXPECT_EQ(dense, dynamic_cast<DensePort*>(port));
  int calls = 0;
  dense->f_dense(1, 0.0, nullptr, nullptr, &calls);  // runs the provider's code
  EXPECT_EQ(calls, 1);

  OtherPort other;  // not a DensePort: the cast must still fail
  EXPECT_EQ(narrow(&other), nullptr);
  dlclose(narrower);
}

}  // namespace
