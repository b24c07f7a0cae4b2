// my_PropObj: runs the PropObj conformance suite, plus what is particular to
// this store — the code of an empty word, the zeroed statistics entries, the
// converters as members, and file names that cannot name a file.
#include "properties/my_PropObj.h"

#include <filesystem>
#include <memory>
#include <string>

#include "properties/propobj_conformance.h"
#include "properties/store_messages.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace {

std::unique_ptr<PropObj> make_my_PropObj() { return std::make_unique<my_PropObj>(); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Store, PropObjConformance,
                         testing::Values(PropObjImplementation{"my_PropObj", &make_my_PropObj}),
                         PropObjImplementationName);

TEST(my_PropObj, StatisticsEntriesStartAtZero) {
  my_PropObj store;
  long* iopt = nullptr;
  double* ropt = nullptr;
  int length = 0;
  ASSERT_EQ(store.getProp("iopt", iopt, &length), 0);
  ASSERT_EQ(length, my_PropObj::option_array_length);
  ASSERT_EQ(store.getProp("ropt", ropt, &length), 0);
  for (int i = 3; i < my_PropObj::option_array_length; ++i) {
    EXPECT_EQ(iopt[i], 0) << "iopt[" << i << "]";
    EXPECT_EQ(ropt[i], 0.0) << "ropt[" << i << "]";
  }
}

TEST(my_PropObj, EmptyWordCodeLiesOutsideEveryConverterTable) {
  // Neither a rejection (-1) nor any code an option word yields (0..3), so the
  // integrator refuses it rather than running a method nobody chose.
  static_assert(my_PropObj::empty_word_code != -1);
  static_assert(my_PropObj::empty_word_code < 0);
  my_PropObj store;
  for (const char* key : {"iter", "pretype", "gs_type"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(store.setProp(key, std::string()), my_PropObj::empty_word_code);
    EXPECT_EQ(store.getProp(key), my_PropObj::empty_word_code);
  }
}

TEST(my_PropObj, ConvertersReturnCodesButStoreNothing) {
  struct Case {
    int (my_PropObj::*convert)(std::string);
    const char* key;
    const char* word;
    int code;
    const char* rejection;
  };
  const Case cases[] = {
      {&my_PropObj::set_type, "LinearSolver", "SPGMR", 3, properties::messages::kBadLinearSolver},
      {&my_PropObj::set_itask, "itask", "ONE_STEP", 1, properties::messages::kBadItask},
      {&my_PropObj::set_lmm, "lmm", "BDF", 1, properties::messages::kBadLmm},
      {&my_PropObj::set_iter, "iter", "NEWTON", 1, properties::messages::kBadIter},
      {&my_PropObj::set_itol, "itol", "SV", 1, properties::messages::kBadItol},
      {&my_PropObj::set_pretype, "pretype", "BOTH", 3, properties::messages::kBadPretype},
      {&my_PropObj::set_gs_type, "gs_type", "CLASSICAL_GS", 1, properties::messages::kBadGsType},
      {&my_PropObj::set_linear_algebra, "LinearAlgebra", "LAPACK", 1,
       properties::messages::kBadLinearAlgebra},
  };
  my_PropObj store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const CapturedOutput output = capture_output([&] {
      EXPECT_EQ((store.*c.convert)(c.word), c.code);
      EXPECT_EQ((store.*c.convert)("?"), -1);
    });
    EXPECT_EQ(output.err, std::string(c.rejection) + properties::messages::kMarkingUnusable + "\n");
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(store.getProp(c.key), 0);
  }
}

TEST(my_PropObj, FileNameWithANulInsideOpensNothing) {
  const ScratchDirectory scratch;
  ASSERT_FALSE(scratch.path().empty());
  // Opening only the part before the NUL would write to a file nobody named.
  const std::string name = scratch.file("err.log") + std::string(1, '\0') + ".bak";
  my_PropObj store;
  const CapturedOutput output = capture_output([&] { EXPECT_EQ(store.setProp("errfp", name), 0); });
  EXPECT_EQ(output.err, std::string(properties::messages::kErrfpOpenFailed) +
                            properties::messages::kErrfpFallback + "\n");
  EXPECT_EQ(output.out, "");
  FILE* file = reinterpret_cast<FILE*>(&file);
  store.getProp("errfp", file);
  EXPECT_EQ(file, nullptr);
  EXPECT_FALSE(std::filesystem::exists(scratch.file("err.log")));
}

TEST(my_PropObj, ArrayGettersWithoutALengthStillHandOutTheArray) {
  my_PropObj store;
  long* iopt = nullptr;
  double* ropt = nullptr;
  EXPECT_EQ(store.getProp("iopt", iopt, nullptr), 0);
  EXPECT_EQ(store.getProp("ropt", ropt, nullptr), 0);
  ASSERT_NE(iopt, nullptr);
  ASSERT_NE(ropt, nullptr);
  EXPECT_EQ(iopt[0], 5);
  EXPECT_EQ(ropt[1], 1.0e200);
}
