// The property store. Option words are turned into codes as they arrive, so
// that a rejected word is reported on the spot and the readers see integers.
#include "properties/my_PropObj.h"

#include <cstddef>
#include <cstdio>
#include <utility>

#include "properties/property_schema.h"
#include "properties/store_messages.h"

namespace {

using properties::EmptyWord;
using properties::PropertyKey;
using properties::schema_row;

// The codes of itask, lmm, iter, itol, pretype, gs_type and LinearAlgebra are
// the integrator's own classic constants and reach it unchanged; the
// linear-solver codes are ours, one per linear solver.
constexpr const PropertyKey& kIopt = schema_row("iopt");
constexpr const PropertyKey& kRopt = schema_row("ropt");

// The keys whose string values are option words, with their converters.
struct CodeKey {
  const PropertyKey& row;
  int (my_PropObj::*convert)(std::string);
};
const CodeKey code_keys[] = {
    {schema_row("LinearSolver"), &my_PropObj::set_type},
    {schema_row("itask"), &my_PropObj::set_itask},
    {schema_row("lmm"), &my_PropObj::set_lmm},
    {schema_row("iter"), &my_PropObj::set_iter},
    {schema_row("itol"), &my_PropObj::set_itol},
    {schema_row("pretype"), &my_PropObj::set_pretype},
    {schema_row("gs_type"), &my_PropObj::set_gs_type},
    {schema_row("LinearAlgebra"), &my_PropObj::set_linear_algebra},
};
constexpr int word_key_count() {
  int count = 0;
  for (const PropertyKey& row : properties::kPropertySchema) count += row.takes_words() ? 1 : 0;
  return count;
}
static_assert(word_key_count() == sizeof code_keys / sizeof code_keys[0],
              "every option-word key of the schema needs its converter here");

// One diagnostic: the texts back to back, a newline, a flush.
void write_line(const char* first, const char* second = "") {
  std::fputs(first, stderr);
  std::fputs(second, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

int convert(const std::string& word, const PropertyKey& row) {
  if (word.empty() && row.empty == EmptyWord::accepted) return my_PropObj::empty_word_code;
  const int code = row.code_of(word);
  if (code == -1) write_line(row.rejection, properties::messages::kMarkingUnusable);
  return code;
}

// The array position of an index name, or -1.
int position_of(const std::string& index, const PropertyKey& array) {
  for (int i = 0; i < array.index_count; ++i)
    if (index == array.indices[i].name) return array.indices[i].position;
  return -1;
}

}  // namespace

// Defaults of the optional inputs, in the integrator's classic meaning: maximum
// order 5, at most 500 steps per call, 10 warnings that t + h == t, initial step
// estimated (0), no practical step limits. Entries 3.. are statistics, zeroed.
my_PropObj::my_PropObj()
    : errfp(nullptr),
      ropt(new double[option_array_length]()),
      iopt(new long[option_array_length]()) {
  for (int i = 0; i < kIopt.index_count; ++i)
    iopt[kIopt.indices[i].position] = static_cast<long>(kIopt.indices[i].value);
  for (int i = 0; i < kRopt.index_count; ++i)
    ropt[kRopt.indices[i].position] = kRopt.indices[i].value;
}

my_PropObj::~my_PropObj() {
  if (errfp != nullptr) std::fclose(errfp);
  errfp = nullptr;
  delete[] iopt;
  iopt = nullptr;
  delete[] ropt;
  ropt = nullptr;
}

int my_PropObj::setProp(std::string key, std::string value) {
  if (key == "errfp") {
    set_fp(std::move(value));
    return 0;
  }
  for (const CodeKey& entry : code_keys) {
    if (key != entry.row.key) continue;
    // A rejected word is stored too: -1 replaces the earlier code.
    const int code = (this->*entry.convert)(std::move(value));
    int_props[key] = code;
    return code;
  }
  return -1;
}

int my_PropObj::setProp(std::string key, int value) {
  int_props[std::move(key)] = value;
  return value;
}

int my_PropObj::setProp(std::string key, double value) {
  double_props[std::move(key)] = value;
  return 0;
}

int my_PropObj::setProp(std::string key, std::string index, long value) {
  if (key != kIopt.key) {
    write_line(properties::messages::kNoLongIndexedProperty);
    return -1;
  }
  const int position = position_of(index, kIopt);
  if (position == -1) {
    write_line(properties::messages::kNoIoptIndex);
    return -1;
  }
  iopt[position] = value;
  return 0;
}

int my_PropObj::setProp(std::string key, std::string index, double value) {
  if (key != kRopt.key) {
    write_line(properties::messages::kNoDoubleIndexedProperty);
    return -1;
  }
  const int position = position_of(index, kRopt);
  if (position == -1) {
    write_line(properties::messages::kNoRoptIndex);
    return -1;
  }
  ropt[position] = value;
  return 0;
}

// Reading an absent key records it with 0, so it is present from then on.
int my_PropObj::getProp(std::string key) { return int_props[std::move(key)]; }

int my_PropObj::getProp(std::string key, int& value) {
  value = int_props[std::move(key)];
  return 0;
}

int my_PropObj::getProp(std::string key, double& value) {
  value = double_props[std::move(key)];
  return 0;
}

int my_PropObj::getProp(std::string key, FILE*& file) {
  if (key != "errfp") {
    write_line(properties::messages::kNoFileProperty);
    return -1;
  }
  file = errfp;
  return 0;
}

// The array getters hand out the store's own arrays: the integrator keeps these
// addresses and writes its statistics through them. A null length is tolerated
// (the array is still handed out) rather than written through.
int my_PropObj::getProp(std::string key, long*& array, int* length) {
  if (key != "iopt") {
    write_line(properties::messages::kNoLongArrayProperty);
    return -1;
  }
  array = iopt;
  if (length != nullptr) *length = option_array_length;
  return 0;
}

int my_PropObj::getProp(std::string key, double*& array, int* length) {
  if (key != "ropt") {
    write_line(properties::messages::kNoDoubleArrayProperty);
    return -1;
  }
  array = ropt;
  if (length != nullptr) *length = option_array_length;
  return 0;
}

int my_PropObj::setArray(std::string key, const double* values, int length) {
  if (key != "constraints") {
    write_line(properties::messages::kNoArrayProperty);
    return -1;
  }
  // Compared with the N stored now; setup checks it again against its own.
  const auto n = int_props.find("N");
  if (length < 0 || (length > 0 && values == nullptr) ||
      (length > 0 && (n == int_props.end() || length != n->second))) {
    write_line(properties::messages::kConstraintsLength);
    return -1;
  }
  for (int i = 0; i < length; ++i) {
    bool known = false;
    for (double code : properties::kConstraintCodes) known = known || values[i] == code;
    if (!known) {
      write_line(properties::messages::kConstraintsCode);
      return -1;
    }
  }
  constraints.assign(values, values + length);
  return 0;
}

int my_PropObj::getArray(std::string key, const double*& values, int& length) {
  if (key != "constraints") {
    write_line(properties::messages::kNoArrayProperty);
    return -1;
  }
  values = constraints.empty() ? nullptr : constraints.data();
  length = static_cast<int>(constraints.size());
  return 0;
}

int my_PropObj::set_type(std::string word) { return convert(word, schema_row("LinearSolver")); }
int my_PropObj::set_itask(std::string word) { return convert(word, schema_row("itask")); }
int my_PropObj::set_lmm(std::string word) { return convert(word, schema_row("lmm")); }
int my_PropObj::set_iter(std::string word) { return convert(word, schema_row("iter")); }
int my_PropObj::set_itol(std::string word) { return convert(word, schema_row("itol")); }
int my_PropObj::set_pretype(std::string word) { return convert(word, schema_row("pretype")); }
int my_PropObj::set_gs_type(std::string word) { return convert(word, schema_row("gs_type")); }
int my_PropObj::set_linear_algebra(std::string word) {
  return convert(word, schema_row("LinearAlgebra"));
}

// An earlier error file is closed: the store owns what it opened, and an
// integrator of an earlier setup writes to a stream of its own on that file
// (see CVodeMalloc), which stays open with the integrator. A failed open still
// replaces it, so that the integrator does write to standard output, as the
// line announces.
// A name with a NUL inside cannot name a file; opening its head would write to
// a file nobody asked for, so it counts as a failed open.
void my_PropObj::set_fp(std::string name) {
  if (name.empty()) return;
  if (errfp != nullptr) std::fclose(errfp);
  errfp = name.find('\0') == std::string::npos ? std::fopen(name.c_str(), "a+") : nullptr;
  if (errfp == nullptr)
    write_line(properties::messages::kErrfpOpenFailed, properties::messages::kErrfpFallback);
}
