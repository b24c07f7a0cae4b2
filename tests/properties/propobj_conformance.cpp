// Behaviour every PropObj must show: key spaces, option words and their codes,
// the error file, the indexed setters, the option arrays, and the exact lines
// on standard error. Expected lines are spelled out: their bytes are the contract.
#include "properties/propobj_conformance.h"

#include <fcntl.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ports/PropArrays.h"
#include "support/captured_output.h"

void PropObjConformance::SetUp() {
  ASSERT_FALSE(scratch.path().empty());
  store = GetParam().make();
  ASSERT_NE(store, nullptr);
}

namespace {

std::vector<long> iopt_entries(PropObj& store) {
  long* array = nullptr;
  int length = 0;
  EXPECT_EQ(store.getProp("iopt", array, &length), 0);
  return std::vector<long>(array, array + length);
}

// Descriptors this process holds open.
int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

std::vector<double> ropt_entries(PropObj& store) {
  double* array = nullptr;
  int length = 0;
  EXPECT_EQ(store.getProp("ropt", array, &length), 0);
  return std::vector<double>(array, array + length);
}

}  // namespace

// ---- a fresh store -------------------------------------------------------

TEST_P(PropObjConformance, FreshStoreReadsZeroUnderEveryKey) {
  // "errfp", "iopt" and "ropt" live outside the maps, so they read as 0 too.
  for (const char* key :
       {"N", "LinearSolver", "reltol", "never_set", "", "errfp", "iopt", "ropt"}) {
    SCOPED_TRACE(key);
    int by_reference = 99;
    double real = 99.0;
    const CapturedOutput output = capture_output([&] {
      EXPECT_EQ(store->getProp(key), 0);
      EXPECT_EQ(store->getProp(key, by_reference), 0);
      EXPECT_EQ(store->getProp(key, real), 0);
      // Reading recorded the key with 0; it still reads as 0.
      EXPECT_EQ(store->getProp(key), 0);
    });
    EXPECT_EQ(by_reference, 0);
    EXPECT_EQ(real, 0.0);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
  }
}

TEST_P(PropObjConformance, FreshStoreHasNoErrorFileAndTheSixArrayDefaults) {
  FILE* file = reinterpret_cast<FILE*>(&file);  // any non-null value
  EXPECT_EQ(store->getProp("errfp", file), 0);
  EXPECT_EQ(file, nullptr);

  const std::vector<long> iopt = iopt_entries(*store);
  ASSERT_EQ(iopt.size(), 40u);
  EXPECT_EQ(iopt[0], 5);    // MAXORD
  EXPECT_EQ(iopt[1], 500);  // MXSTEP
  EXPECT_EQ(iopt[2], 10);   // MXHNIL
  const std::vector<double> ropt = ropt_entries(*store);
  ASSERT_EQ(ropt.size(), 40u);
  EXPECT_EQ(ropt[0], 0.0);      // H0
  EXPECT_EQ(ropt[1], 1.0e200);  // HMAX
  EXPECT_EQ(ropt[2], 0.0);      // HMIN
}

// ---- integer and real setters --------------------------------------------

TEST_P(PropObjConformance, IntegerSetterStoresAnyValueUnderAnyKeyAndReturnsIt) {
  struct Case {
    const char* key;
    int value;
  };
  // Code keys included: storing a code directly bypasses the words.
  const Case cases[] = {{"N", 0},
                        {"N", -4},
                        {"N", 100},
                        {"iter", 5},
                        {"LinearSolver", -1},
                        {"", 3},
                        {"odd key", INT_MIN},
                        {"odd key", INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
    int by_reference = 0;
    const CapturedOutput output = capture_output([&] {
      EXPECT_EQ(store->setProp(c.key, c.value), c.value);
      EXPECT_EQ(store->getProp(c.key), c.value);
      EXPECT_EQ(store->getProp(c.key, by_reference), 0);
    });
    EXPECT_EQ(by_reference, c.value);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
  }
}

TEST_P(PropObjConformance, RealSetterStoresUnderAnyKeyAndReturnsZero) {
  EXPECT_EQ(store->setProp("reltol", 1.0e-6), 0);
  EXPECT_EQ(store->setProp("reltol", -2.5), 0);  // replaces
  EXPECT_EQ(store->setProp("", 4.0), 0);
  double value = 0.0;
  EXPECT_EQ(store->getProp("reltol", value), 0);
  EXPECT_EQ(value, -2.5);
  EXPECT_EQ(store->getProp("", value), 0);
  EXPECT_EQ(value, 4.0);
}

TEST_P(PropObjConformance, EachValueTypeHasItsOwnKeySpace) {
  store->setProp("t0", 1.5);
  EXPECT_EQ(store->setProp("t0", 7), 7);
  double real = 0.0;
  store->getProp("t0", real);
  EXPECT_EQ(real, 1.5);
  EXPECT_EQ(store->getProp("t0"), 7);

  // An option word reaches only the integer space.
  store->setProp("LinearSolver", 0.25);
  EXPECT_EQ(store->setProp("LinearSolver", std::string("BAND")), 1);
  store->getProp("LinearSolver", real);
  EXPECT_EQ(real, 0.25);

  // The file and the arrays are reached only through their own operations.
  const std::string log = scratch.file("err.log");
  store->setProp("errfp", log);
  store->setProp("iopt", "MXSTEP", 123L);
  store->setProp("ropt", "HMAX", 9.0);
  for (const char* key : {"errfp", "iopt", "ropt"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(store->getProp(key), 0);
    store->getProp(key, real);
    EXPECT_EQ(real, 0.0);
  }
  FILE* before = nullptr;
  store->getProp("errfp", before);
  ASSERT_NE(before, nullptr);
  store->setProp("errfp", 5);
  store->setProp("iopt", 9);
  store->setProp("ropt", 9.5);
  FILE* after = nullptr;
  store->getProp("errfp", after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(iopt_entries(*store)[0], 5);
  EXPECT_EQ(iopt_entries(*store)[1], 123);
  EXPECT_EQ(ropt_entries(*store)[0], 0.0);
  EXPECT_EQ(ropt_entries(*store)[1], 9.0);
}

// ---- option words ----------------------------------------------------------

TEST_P(PropObjConformance, EveryOptionWordYieldsItsCodeWithoutALine) {
  struct Case {
    const char* key;
    const char* word;
    int code;
  };
  const Case cases[] = {
      {"LinearSolver", "DENSE", 0},
      {"LinearSolver", "BAND", 1},
      {"LinearSolver", "DIAG", 2},
      {"LinearSolver", "SPGMR", 3},
      {"itask", "NORMAL", 0},
      {"itask", "ONE_STEP", 1},
      {"lmm", "ADAMS", 0},
      {"lmm", "BDF", 1},
      {"iter", "FUNCTIONAL", 0},
      {"iter", "NEWTON", 1},
      {"itol", "SS", 0},
      {"itol", "SV", 1},
      {"pretype", "NONE", 0},
      {"pretype", "LEFT", 1},
      {"pretype", "RIGHT", 2},
      {"pretype", "BOTH", 3},
      {"gs_type", "MODIFIED_GS", 0},
      {"gs_type", "CLASSICAL_GS", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.word);
    store->setProp(c.key, 77);
    const CapturedOutput output = capture_output([&] {
      EXPECT_EQ(store->setProp(c.key, std::string(c.word)), c.code);
      EXPECT_EQ(store->getProp(c.key), c.code);
    });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
  }
}

TEST_P(PropObjConformance, RejectedWordWritesOneLineAndLeavesMinusOneStored) {
  struct Case {
    const char* key;
    std::string word;
    const char* line;
  };
  // Comparison is exact and case-sensitive, and nothing is trimmed.
  const Case cases[] = {
      {"LinearSolver", "band", "Not a valid linear solver.  Marking the component unusable.\n"},
      {"LinearSolver", "BAND ", "Not a valid linear solver.  Marking the component unusable.\n"},
      {"LinearSolver", "", "Not a valid linear solver.  Marking the component unusable.\n"},
      {"LinearSolver", std::string("BAND\0", 5),
       "Not a valid linear solver.  Marking the component unusable.\n"},
      {"itask", "normal", "Not a valid CVODE mode.  Marking the component unusable.\n"},
      {"itask", "", "Not a valid CVODE mode.  Marking the component unusable.\n"},
      {"lmm", "", "Not a valid linear multistep method.  Marking the component unusable.\n"},
      {"lmm", " BDF", "Not a valid linear multistep method.  Marking the component unusable.\n"},
      {"iter", "Newton", "Not a valid iteration method.  Marking the component unusable.\n"},
      {"itol", "", "Not a valid type of tolerance.  Marking the component unusable.\n"},
      {"itol", "SVV", "Not a valid type of tolerance.  Marking the component unusable.\n"},
      {"pretype", "DENSE", "Not a valid SPGMR pretype.  Marking the component unusable.\n"},
      {"gs_type", "MODIFIED", "Not a valid SPGMR gs_type.  Marking the component unusable.\n"},
      {"LinearAlgebra", "lapack", "Not a valid linear algebra.  Marking the component unusable.\n"},
      {"LinearAlgebra", "", "Not a valid linear algebra.  Marking the component unusable.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " '" + c.word + "'");
    store->setProp(c.key, 1);  // an earlier code, which the rejection replaces
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(store->setProp(c.key, c.word), -1); });
    EXPECT_EQ(output.err, c.line);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(store->getProp(c.key), -1);
  }
}

TEST_P(PropObjConformance, EmptyWordIsAcceptedSilentlyForIterPretypeAndGsType) {
  for (const char* key : {"iter", "pretype", "gs_type"}) {
    SCOPED_TRACE(key);
    int code = -1;
    const CapturedOutput output =
        capture_output([&] { code = store->setProp(key, std::string()); });
    EXPECT_NE(code, -1);
    EXPECT_EQ(store->getProp(key), code);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
  }
}

TEST_P(PropObjConformance, StringSetterRefusesOtherKeysSilentlyAndStoresNothing) {
  store->setProp("maxl", 7);
  for (const char* key : {"maxl", "N", "reltol", "iopt", "ropt", "", "linearsolver", "errfp "}) {
    SCOPED_TRACE(key);
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(store->setProp(key, std::string("DENSE")), -1); });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
  }
  EXPECT_EQ(store->getProp("maxl"), 7);
  EXPECT_EQ(store->getProp("N"), 0);
  double real = 1.0;
  store->getProp("reltol", real);
  EXPECT_EQ(real, 0.0);
}

// ---- the error file --------------------------------------------------------

TEST_P(PropObjConformance, ErrorFileIsCreatedWhenMissingAndStoresNothingInTheMaps) {
  const std::string log = scratch.file("created.log");
  const CapturedOutput output = capture_output([&] { EXPECT_EQ(store->setProp("errfp", log), 0); });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  FILE* file = nullptr;
  EXPECT_EQ(store->getProp("errfp", file), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(store->getProp("errfp"), 0);
  ASSERT_GE(std::fputs("before\n", file), 0);
  // The store owns the file: it is flushed and closed with the store.
  const int descriptors = open_descriptors();
  store.reset();
  EXPECT_EQ(open_descriptors(), descriptors - 1);
  EXPECT_EQ(file_contents(log), "before\n");
}

TEST_P(PropObjConformance, ErrorFileIsOpenedForReadingAndAppending) {
  const std::string log = scratch.file("kept.log");
  { std::ofstream(log) << "earlier run\n"; }
  store->setProp("errfp", log);
  FILE* file = nullptr;
  store->getProp("errfp", file);
  ASSERT_NE(file, nullptr);
  // Readable from the start, and every write lands at the end wherever the position is.
  char line[32] = {};
  ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "earlier run\n");
  ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  std::fputs("this run\n", file);
  std::fflush(file);
  EXPECT_EQ(file_contents(log), "earlier run\nthis run\n");
}

TEST_P(PropObjConformance, EmptyFileNameKeepsTheCurrentErrorFile) {
  FILE* file = reinterpret_cast<FILE*>(&file);
  EXPECT_EQ(store->setProp("errfp", std::string()), 0);
  store->getProp("errfp", file);
  EXPECT_EQ(file, nullptr);

  store->setProp("errfp", scratch.file("kept.log"));
  FILE* open = nullptr;
  store->getProp("errfp", open);
  ASSERT_NE(open, nullptr);
  const CapturedOutput output =
      capture_output([&] { EXPECT_EQ(store->setProp("errfp", std::string()), 0); });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  store->getProp("errfp", file);
  EXPECT_EQ(file, open);
}

TEST_P(PropObjConformance, ErrorFileInMissingDirectoryWritesOneLineAndLeavesNoFile) {
  store->setProp("errfp", scratch.file("first.log"));
  FILE* first = nullptr;
  store->getProp("errfp", first);
  ASSERT_NE(first, nullptr);
  const int descriptors = open_descriptors();

  // A failed open replaces the earlier file with null, and closes it.
  const std::string missing = scratch.file("no-such-dir/err.log");
  const CapturedOutput output =
      capture_output([&] { EXPECT_EQ(store->setProp("errfp", missing), 0); });
  EXPECT_EQ(output.err, "Not able to open error file.Errors will be written to standard output\n");
  EXPECT_EQ(output.out, "");
  FILE* file = first;
  EXPECT_EQ(store->getProp("errfp", file), 0);
  EXPECT_EQ(file, nullptr);
  EXPECT_FALSE(std::filesystem::exists(scratch.file("no-such-dir")));
  EXPECT_EQ(open_descriptors(), descriptors - 1);
}

// However often the file is replaced, the store holds one open; none outlives it.
TEST_P(PropObjConformance, NewErrorFileReplacesTheEarlierOneAndClosesIt) {
  const int descriptors = open_descriptors();
  store->setProp("errfp", scratch.file("first.log"));
  FILE* first = nullptr;
  store->getProp("errfp", first);
  ASSERT_NE(first, nullptr);
  std::fputs("to the first\n", first);
  for (int i = 0; i < 2000; ++i) {
    store->setProp("errfp", scratch.file(i % 2 ? "first.log" : "second.log"));
    EXPECT_EQ(open_descriptors(), descriptors + 1) << i;
  }
  FILE* second = nullptr;
  store->getProp("errfp", second);
  ASSERT_NE(second, nullptr);
  // The replaced file was flushed as it was closed.
  EXPECT_EQ(file_contents(scratch.file("first.log")), "to the first\n");
  store.reset();
  EXPECT_EQ(open_descriptors(), descriptors);
}

// ---- indexed setters -------------------------------------------------------

TEST_P(PropObjConformance, IndexedIntegerSetterWritesTheNamedEntry) {
  struct Case {
    const char* index;
    int entry;
    long value;
  };
  const Case cases[] = {
      {"MAXORD", 0, 2}, {"MXSTEP", 1, -1}, {"MXHNIL", 2, LONG_MAX}, {"MAXORD", 0, LONG_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::vector<long> expected = iopt_entries(*store);
    expected[c.entry] = c.value;
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(store->setProp("iopt", c.index, c.value), 0); });
    EXPECT_EQ(iopt_entries(*store), expected);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
  }
}

TEST_P(PropObjConformance, IndexedRealSetterWritesTheNamedEntry) {
  struct Case {
    const char* index;
    int entry;
    double value;
  };
  const Case cases[] = {{"H0", 0, 1.0e-4}, {"HMAX", 1, 2.5}, {"HMIN", 2, -3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::vector<double> expected = ropt_entries(*store);
    expected[c.entry] = c.value;
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(store->setProp("ropt", c.index, c.value), 0); });
    EXPECT_EQ(ropt_entries(*store), expected);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
  }
}

TEST_P(PropObjConformance, IndexedIntegerSetterRefusesWrongKeyOrIndexWithOneLine) {
  struct Case {
    const char* key;
    const char* index;
    const char* line;
  };
  // The key is judged first: a wrong key with a wrong index gets the key's line.
  const Case cases[] = {
      {"iopt", "H0", "No corresponding index for iopt\n"},
      {"iopt", "maxord", "No corresponding index for iopt\n"},
      {"iopt", "", "No corresponding index for iopt\n"},
      {"ropt", "MAXORD", "No corresponding property takes an index and long int\n"},
      {"IOPT", "MAXORD", "No corresponding property takes an index and long int\n"},
      {"N", "nonsense", "No corresponding property takes an index and long int\n"},
  };
  const std::vector<long> before = iopt_entries(*store);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.index);
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(store->setProp(c.key, c.index, 42L), -1); });
    EXPECT_EQ(output.err, c.line);
    EXPECT_EQ(output.out, "");
  }
  EXPECT_EQ(iopt_entries(*store), before);
  EXPECT_EQ(ropt_entries(*store)[0], 0.0);
  EXPECT_EQ(store->getProp("N"), 0);
}

TEST_P(PropObjConformance, IndexedRealSetterRefusesWrongKeyOrIndexWithOneLine) {
  struct Case {
    const char* key;
    const char* index;
    const char* line;
  };
  const Case cases[] = {
      {"ropt", "MAXORD", "No corresponding index for ropt\n"},
      {"ropt", "hmax", "No corresponding index for ropt\n"},
      {"ropt", "", "No corresponding index for ropt\n"},
      {"iopt", "H0", "No corresponding property takes an index and double\n"},
      {"reltol", "nonsense", "No corresponding property takes an index and double\n"},
  };
  const std::vector<double> before = ropt_entries(*store);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.index);
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(store->setProp(c.key, c.index, 42.0), -1); });
    EXPECT_EQ(output.err, c.line);
    EXPECT_EQ(output.out, "");
  }
  EXPECT_EQ(ropt_entries(*store), before);
  EXPECT_EQ(iopt_entries(*store)[0], 5);
  double real = 1.0;
  store->getProp("reltol", real);
  EXPECT_EQ(real, 0.0);
}

// ---- the option arrays -----------------------------------------------------

TEST_P(PropObjConformance, ArrayGettersHandOutTheSameArraysEveryTime) {
  long* iopt = nullptr;
  double* ropt = nullptr;
  int length = 0;
  ASSERT_EQ(store->getProp("iopt", iopt, &length), 0);
  EXPECT_EQ(length, 40);
  length = 0;
  ASSERT_EQ(store->getProp("ropt", ropt, &length), 0);
  EXPECT_EQ(length, 40);

  // Setters and other readers see one array: writes through either side show.
  EXPECT_EQ(store->setProp("ropt", "HMAX", 2.5), 0);
  EXPECT_EQ(store->setProp("iopt", "MXSTEP", 1000L), 0);
  EXPECT_EQ(ropt[1], 2.5);
  EXPECT_EQ(iopt[1], 1000);
  iopt[39] = 17;  // where the integrator would put a statistic
  ropt[3] = 0.125;
  store->setProp("N", 3);
  store->setProp("errfp", std::string());

  long* iopt_again = nullptr;
  double* ropt_again = nullptr;
  length = 0;
  ASSERT_EQ(store->getProp("ropt", ropt_again, &length), 0);
  EXPECT_EQ(length, 40);
  ASSERT_EQ(store->getProp("iopt", iopt_again, &length), 0);
  EXPECT_EQ(iopt_again, iopt);
  EXPECT_EQ(ropt_again, ropt);
  EXPECT_EQ(iopt_again[39], 17);
  EXPECT_EQ(ropt_again[3], 0.125);
  EXPECT_EQ(ropt_again[1], 2.5);
}

TEST_P(PropObjConformance, ArrayAndFileGettersRefuseWrongKeysAndTouchNothing) {
  long sentinel_long[1];
  double sentinel_double[1];
  FILE* const sentinel_file = reinterpret_cast<FILE*>(sentinel_long);
  for (const char* key : {"ropt", "errfp", "", "iopt ", "IOPT"}) {
    SCOPED_TRACE(key);
    long* array = sentinel_long;
    int length = -7;
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(store->getProp(key, array, &length), -1); });
    EXPECT_EQ(output.err, "No corresponding property gives a value of type long int* \n");
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(array, sentinel_long);
    EXPECT_EQ(length, -7);
  }
  for (const char* key : {"iopt", "errfp", "", "ROPT"}) {
    SCOPED_TRACE(key);
    double* array = sentinel_double;
    int length = -7;
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(store->getProp(key, array, &length), -1); });
    EXPECT_EQ(output.err, "No corresponding property gives a value of type double* \n");
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(array, sentinel_double);
    EXPECT_EQ(length, -7);
  }
  for (const char* key : {"iopt", "ropt", "", "ERRFP"}) {
    SCOPED_TRACE(key);
    FILE* file = sentinel_file;
    const CapturedOutput output = capture_output([&] { EXPECT_EQ(store->getProp(key, file), -1); });
    EXPECT_EQ(output.err, "No corresponding property gives a value of type file pointer\n");
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(file, sentinel_file);
  }
}

// ---- the array setter --------------------------------------------------------

namespace {

std::vector<double> constraint_entries(PropObj& store) {
  const double* array = nullptr;
  int length = -1;
  EXPECT_EQ(dynamic_cast<PropArrays&>(store).getArray("constraints", array, length), 0);
  if (array == nullptr) return std::vector<double>(static_cast<size_t>(length), -9.0);
  return std::vector<double>(array, array + length);
}

}  // namespace

TEST_P(PropObjConformance, ConstraintsAreKeptAndReadBackByTheArrayGetter) {
  PropArrays* arrays = dynamic_cast<PropArrays*>(store.get());
  ASSERT_NE(arrays, nullptr);
  EXPECT_EQ(constraint_entries(*store), std::vector<double>{});
  store->setProp("N", 5);
  const double codes[] = {0.0, 1.0, -1.0, 2.0, -2.0};
  const CapturedOutput output = capture_output([&] {
    EXPECT_EQ(arrays->setArray("constraints", codes, 5), 0);
    EXPECT_EQ(constraint_entries(*store), std::vector<double>(codes, codes + 5));
    // Empty again: none.
    EXPECT_EQ(arrays->setArray("constraints", nullptr, 0), 0);
    EXPECT_EQ(constraint_entries(*store), std::vector<double>{});
  });
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(output.out, "");
}

TEST_P(PropObjConformance, ArraySetterRefusesWithOneLineAndKeepsWhatItHeld) {
  PropArrays* arrays = dynamic_cast<PropArrays*>(store.get());
  ASSERT_NE(arrays, nullptr);
  store->setProp("N", 3);
  const std::vector<double> held{1.0, 1.0, 2.0};
  ASSERT_EQ(arrays->setArray("constraints", held.data(), 3), 0);
  const std::string length_line =
      "Not a valid constraints array: it needs one code for each of the N equations\n";
  const std::string code_line = "Not a valid constraint code: each is 0, 1, -1, 2 or -2\n";
  struct Refused {
    const char* name;
    const char* key;
    std::vector<double> values;  // empty: a null pointer
    int length;
    std::string line;
  };
  const Refused cases[] = {
      {"OtherKey", "ropt", {1.0, 1.0, 1.0}, 3,
       "No corresponding property takes an array of double\n"},
      {"ShortOfN", "constraints", {1.0, 1.0}, 2, length_line},
      {"BeyondN", "constraints", {1.0, 1.0, 1.0, 1.0}, 4, length_line},
      {"NegativeLength", "constraints", {1.0}, -1, length_line},
      {"NullValues", "constraints", {}, 3, length_line},
      {"CodeThree", "constraints", {0.0, 3.0, 1.0}, 3, code_line},
      {"CodeBetween", "constraints", {0.5, 1.0, 1.0}, 3, code_line},
      {"CodeNotANumber", "constraints", {1.0, 1.0, NAN}, 3, code_line},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const CapturedOutput output = capture_output([&] {
      EXPECT_EQ(arrays->setArray(c.key, c.values.empty() ? nullptr : c.values.data(), c.length),
                -1);
    });
    EXPECT_EQ(output.err, c.line);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(constraint_entries(*store), held);
  }
  // The getter knows the one key too.
  const double* sentinel = held.data();
  const double* values = sentinel;
  int length = -7;
  const CapturedOutput output =
      capture_output([&] { EXPECT_EQ(arrays->getArray("ropt", values, length), -1); });
  EXPECT_EQ(output.err, "No corresponding property takes an array of double\n");
  EXPECT_EQ(values, sentinel);
  EXPECT_EQ(length, -7);
}

// ---- lines in sequence -----------------------------------------------------

TEST_P(PropObjConformance, SuccessiveDiagnosticsAreWholeLinesInOrder) {
  long* array = nullptr;
  int length = 0;
  const CapturedOutput output = capture_output([&] {
    store->setProp("lmm", std::string("adams"));
    store->setProp("iopt", "H0", 1L);
    store->setProp("errfp", scratch.file("missing/err.log"));
    store->setProp("LinearSolver", std::string("DENSE"));  // accepted: no line
    store->getProp("ropt", array, &length);
    store->setProp("ropt", "MXSTEP", 1.0);
  });
  EXPECT_EQ(output.err,
            "Not a valid linear multistep method.  Marking the component unusable.\n"
            "No corresponding index for iopt\n"
            "Not able to open error file.Errors will be written to standard output\n"
            "No corresponding property gives a value of type long int* \n"
            "No corresponding index for ropt\n");
  EXPECT_EQ(output.out, "");
}
