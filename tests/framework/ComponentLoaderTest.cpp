// The loader: classes read from getComponentList, instances through the named
// factories, and a one-line error naming what is missing or wrong.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/ComponentLoader.h"
#include "neo/Component.h"
#include "ports/DensePort.h"

namespace {

using framework::ComponentLoader;

TEST(ComponentLoader, ReadsTheListAndCreatesThroughTheNamedFactory) {
  ComponentLoader loader;
  std::string error;
  ASSERT_TRUE(loader.load(DENSE_PROVIDER_LIBRARY, error)) << error;
  EXPECT_EQ(loader.classNames(), std::vector<std::string>{"DenseProvider"});

  std::unique_ptr<neo::cca::Component> component(loader.create("DenseProvider", error));
  ASSERT_NE(component, nullptr) << error;
  EXPECT_NE(dynamic_cast<DensePort*>(component.get()), nullptr);
  std::unique_ptr<neo::cca::Component> second(loader.create("DenseProvider", error));
  EXPECT_NE(second, component);
}

TEST(ComponentLoader, LoadingAnOpenLibraryAgainChangesNothing) {
  ComponentLoader loader;
  std::string error;
  ASSERT_TRUE(loader.load(DENSE_PROVIDER_LIBRARY, error));
  EXPECT_TRUE(loader.load(DENSE_PROVIDER_LIBRARY, error)) << error;
  EXPECT_EQ(loader.classNames(), std::vector<std::string>{"DenseProvider"});
}

TEST(ComponentLoader, MissingLibraryIsNamedWithTheLoadersReason) {
  const std::string path = std::string(DENSE_PROVIDER_LIBRARY) + ".absent";
  ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
  const std::string reason = dlerror();
  ComponentLoader loader;
  std::string error;
  EXPECT_FALSE(loader.load(path, error));
  EXPECT_EQ(error, "framework: cannot open component library \"" + path + "\": " + reason);
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_TRUE(loader.classNames().empty());
}

TEST(ComponentLoader, EmptyPathIsRefusedRatherThanOpeningTheProgram) {
  ComponentLoader loader;
  std::string error;
  EXPECT_FALSE(loader.load("", error));
  EXPECT_EQ(error, "framework: no component library path given");
  EXPECT_TRUE(loader.classNames().empty());
}

TEST(ComponentLoader, LibraryWithoutComponentListIsNamed) {
  ComponentLoader loader;
  std::string error;
  EXPECT_FALSE(loader.load(DENSE_NARROWER_LIBRARY, error));
  EXPECT_EQ(error, std::string("framework: component library \"") + DENSE_NARROWER_LIBRARY +
                       "\" exports no getComponentList");
}

TEST(ComponentLoader, UnknownClassIsNamed) {
  ComponentLoader loader;
  std::string error;
  ASSERT_TRUE(loader.load(DENSE_PROVIDER_LIBRARY, error));
  EXPECT_EQ(loader.create("Halvane", error), nullptr);
  EXPECT_EQ(error, "framework: no loaded component library offers class \"Halvane\"");
}

// The scripted library's list is written by the test: the test opens the
// library itself first, so the loader's dlopen finds the same, filled-in copy.
class ScriptedList : public testing::Test {
 protected:
  void SetUp() override {
    handle = dlopen(SCRIPTED_LIST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    entries = static_cast<const char**>(dlsym(handle, "scripted_entries"));
    null_list = static_cast<int*>(dlsym(handle, "scripted_null_list"));
    ASSERT_NE(entries, nullptr);
    ASSERT_NE(null_list, nullptr);
  }
  void TearDown() override {
    if (handle) dlclose(handle);
  }
  void script(const std::vector<const char*>& list) {
    for (size_t i = 0; i < list.size(); ++i) entries[i] = list[i];
    entries[list.size()] = nullptr;
  }
  std::string library(const std::string& rest) const {
    return "framework: component library \"" + std::string(SCRIPTED_LIST_LIBRARY) + "\"" + rest;
  }

  void* handle = nullptr;
  const char** entries = nullptr;
  int* null_list = nullptr;
};

TEST_F(ScriptedList, FaultyListsFailTheWholeLoadWithAMessageNamingTheFault) {
  const std::string path = SCRIPTED_LIST_LIBRARY;
  struct Case {
    std::vector<const char*> list;
    std::string error;
  };
  const Case cases[] = {
      {{"create_Scripted Scripted", "create_Absent Absent"},
       library(" does not export factory \"create_Absent\" of class \"Absent\"")},
      {{"create_Scripted"}, library(" lists \"create_Scripted\", not \"<factory> <class>\"")},
      {{" Scripted"}, library(" lists \" Scripted\", not \"<factory> <class>\"")},
      {{"create_Scripted "}, library(" lists \"create_Scripted \", not \"<factory> <class>\"")},
      {{"create_Scripted My Class"},
       library(" lists \"create_Scripted My Class\", not \"<factory> <class>\"")},
      {{"create_Scripted Scripted", "create_Scripted Scripted"},
       "framework: class \"Scripted\" is offered already by component library \"" + path + "\""},
  };
  for (const Case& c : cases) {
    script(c.list);
    ComponentLoader loader;
    std::string error;
    EXPECT_FALSE(loader.load(path, error)) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(loader.classNames().empty()) << c.error;
  }
}

TEST_F(ScriptedList, NullListIsAnError) {
  *null_list = 1;
  ComponentLoader loader;
  std::string error;
  EXPECT_FALSE(loader.load(SCRIPTED_LIST_LIBRARY, error));
  EXPECT_EQ(error, std::string("framework: getComponentList of component library \"") +
                       SCRIPTED_LIST_LIBRARY + "\" returned null");
}

TEST_F(ScriptedList, EmptyListLoadsNoClass) {
  script({});
  ComponentLoader loader;
  std::string error;
  EXPECT_TRUE(loader.load(SCRIPTED_LIST_LIBRARY, error)) << error;
  EXPECT_TRUE(loader.classNames().empty());
}

TEST_F(ScriptedList, ClassOfferedByAnEarlierLibraryIsRefused) {
  ComponentLoader loader;
  std::string error;
  ASSERT_TRUE(loader.load(DENSE_PROVIDER_LIBRARY, error));
  script({"create_Scripted Scripted", "create_Scripted DenseProvider"});
  EXPECT_FALSE(loader.load(SCRIPTED_LIST_LIBRARY, error));
  EXPECT_EQ(error, std::string("framework: class \"DenseProvider\" is offered already by "
                               "component library \"") +
                       DENSE_PROVIDER_LIBRARY + "\"");
  EXPECT_EQ(loader.classNames(), std::vector<std::string>{"DenseProvider"});
}

}  // namespace
