// Drives the property store with arbitrary sequences of its eleven operations,
// through the PropObj interface as a driver would, and checks every result
// against a small model of the store:
//  - each result lies in its documented set and equals what the model predicts;
//  - the integer and real key spaces are independent of each other and of the
//    file and array properties;
//  - the option arrays keep their addresses, and what is written through them
//    is what later readers see;
//  - getters with a wrong key leave their arguments untouched.
// Two stores live side by side, so that one store's values never show in the other.
// Error-file names always lie inside a scratch directory this target makes.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "invariant_failure.h"
#include "open_descriptors.h"
#include "properties/my_PropObj.h"
#include "properties/property_schema.h"
#include "schema_tables.h"
#include "scratch_directory.h"

namespace {

constexpr int array_length = 40;
[[noreturn]] void fail(const char* what, const std::string& key) {
  halvane_fuzz::invariant_broken(std::string("property store: ") + what, "key \"" + key + "\"");
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const std::vector<std::string> known_keys = halvane_fuzz::all_schema_keys(
    {"", "n", "errfp ", "LinearSolver\t", "IOPT", "ropt\n"});
const std::vector<std::string> known_words =
    halvane_fuzz::schema_words({"", "band", " DENSE", "BDF ", "newton", "SV\n"});
const std::vector<std::string> known_indices =
    halvane_fuzz::schema_indices({"", "maxord", "NST", "H0 "});

// The option words of the code keys and their codes, from the schema;
// `empty_accepted` keys take the empty word without a rejection (its code is
// the store's choice, but never -1).
struct CodeKey {
  std::string key;
  std::map<std::string, int> words;
  bool empty_accepted;
};
const std::vector<CodeKey>& code_keys() {
  static const std::vector<CodeKey> table = [] {
    std::vector<CodeKey> keys;
    for (const properties::PropertyKey& row : properties::kPropertySchema) {
      if (!row.takes_words()) continue;
      CodeKey key{row.key, {}, row.empty == properties::EmptyWord::accepted};
      for (int i = 0; i < row.word_count; ++i) key.words[row.words[i].word] = row.words[i].code;
      keys.push_back(key);
    }
    return keys;
  }();
  return table;
}
const CodeKey* code_key(const std::string& key) {
  for (const CodeKey& k : code_keys())
    if (key == k.key) return &k;
  return nullptr;
}

// The array position of an index name of `array` ("iopt" or "ropt"), or -1.
int index_of(const std::string& index, const char* array) {
  const properties::PropertyKey& row = properties::schema_row(array);
  for (int i = 0; i < row.index_count; ++i)
    if (index == row.indices[i].name) return row.indices[i].position;
  return -1;
}

// What a store must hold, as far as its contract fixes it.
struct Model {
  Model() {
    // Only the optional inputs have start values; entries 3.. have none.
    for (const properties::OptionIndex& entry : properties::kIoptIndices) {
      iopt[entry.position] = static_cast<long>(entry.value);
      iopt_known[entry.position] = true;
    }
    for (const properties::OptionIndex& entry : properties::kRoptIndices) {
      ropt[entry.position] = entry.value;
      ropt_known[entry.position] = true;
    }
  }
  std::map<std::string, int> ints;
  std::map<std::string, double> reals;
  FILE* errfp = nullptr;
  long iopt[array_length] = {};
  double ropt[array_length] = {};
  bool iopt_known[array_length] = {};
  bool ropt_known[array_length] = {};
  long* iopt_address = nullptr;
  double* ropt_address = nullptr;
};

struct Store {
  std::unique_ptr<my_PropObj> object;
  Model model;
  PropObj* port() { return object.get(); }
};

class Sequence {
 public:
  Sequence(const uint8_t* data, size_t size) : input(data, size) {
    for (auto& s : stores) s.object = std::make_unique<my_PropObj>();
  }
  ~Sequence() {
    for (auto& s : stores) s.object.reset();
    halvane_fuzz::clear_scratch_directory();
  }

  void run() {
    while (input.remaining_bytes() > 0) step();
  }

 private:
  std::string pick(const std::vector<std::string>& table) {
    if (input.ConsumeBool()) return table[input.ConsumeIntegralInRange<size_t>(0, table.size() - 1)];
    return input.ConsumeRandomLengthString(24);
  }
  std::string key() { return pick(known_keys); }
  std::string word() { return pick(known_words); }
  std::string index() { return pick(known_indices); }
  double real() {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        return std::nan("");
      case 1:
        return -0.0;
      case 2:
        return input.ConsumeIntegralInRange<int>(-3, 3) * 1.0e200;
      default:
        return input.ConsumeFloatingPoint<double>();
    }
  }

  // An error-file name and whether opening it must succeed: empty (keeps the
  // current file), a new or existing file in the scratch directory, a file in a
  // directory that does not exist, or the scratch directory itself.
  std::string file_name(bool& opens) {
    const std::string& dir = halvane_fuzz::scratch_directory();
    int kind = input.ConsumeIntegralInRange<int>(0, 3);
    opens = kind == 1;
    switch (kind) {
      case 0:
        return "";
      case 1: {
        std::string name = "e_";
        for (char c : input.ConsumeRandomLengthString(12))
          name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return dir + "/" + name;
      }
      case 2:
        return dir + "/missing/errors.log";
      default:
        return dir + "/" + halvane_fuzz::scratch_subdirectory_name;
    }
  }

  void step() {
    Store& s = stores[input.ConsumeIntegralInRange<int>(0, 1)];
    PropObj* p = s.port();
    Model& m = s.model;
    switch (input.ConsumeIntegralInRange<int>(0, 11)) {
      case 0: {  // string setter
        std::string k = key();
        if (k == "errfp") {
          bool opens = false;
          std::string name = file_name(opens);
          if (p->setProp(k, name) != 0) fail("errfp setter did not return 0", k);
          if (!name.empty()) {
            FILE* now = reinterpret_cast<FILE*>(0x1);
            if (p->getProp(k, now) != 0) fail("file getter of errfp did not return 0", k);
            if ((now != nullptr) != opens) fail("error file opened against expectation", name);
            m.errfp = now;
          }
          break;
        }
        std::string w = word();
        int result = p->setProp(k, w);
        const CodeKey* ck = code_key(k);
        if (!ck) {
          if (result != -1) fail("string setter accepted a key without option words", k);
          break;
        }
        auto found = ck->words.find(w);
        if (found != ck->words.end()) {
          if (result != found->second) fail("option word gave the wrong code", k);
        } else if (w.empty() && ck->empty_accepted) {
          if (result == -1) fail("empty word rejected where it is accepted", k);
        } else if (result != -1) {
          fail("unknown option word not rejected", k);
        }
        m.ints[k] = result;
        break;
      }
      case 1: {  // integer setter
        std::string k = key();
        int v = input.ConsumeIntegral<int>();
        if (p->setProp(k, v) != v) fail("integer setter did not return the value", k);
        m.ints[k] = v;
        break;
      }
      case 2: {  // real setter
        std::string k = key();
        double v = real();
        if (p->setProp(k, v) != 0) fail("real setter did not return 0", k);
        m.reals[k] = v;
        break;
      }
      case 3: {  // indexed integer setter
        std::string k = key(), i = index();
        long v = input.ConsumeIntegral<long>();
        int at = index_of(i, "iopt");
        int expected = (k == "iopt" && at >= 0) ? 0 : -1;
        if (p->setProp(k, i, v) != expected) fail("indexed integer setter result", k + "/" + i);
        if (expected == 0) m.iopt[at] = v;
        break;
      }
      case 4: {  // indexed real setter
        std::string k = key(), i = index();
        double v = real();
        int at = index_of(i, "ropt");
        int expected = (k == "ropt" && at >= 0) ? 0 : -1;
        if (p->setProp(k, i, v) != expected) fail("indexed real setter result", k + "/" + i);
        if (expected == 0) m.ropt[at] = v;
        break;
      }
      case 5: {  // integer getter
        std::string k = key();
        int expected = m.ints[k];
        if (p->getProp(k) != expected) fail("integer getter value", k);
        break;
      }
      case 6: {  // integer getter by reference
        std::string k = key();
        int expected = m.ints[k];
        int v = ~expected;
        if (p->getProp(k, v) != 0 || v != expected) fail("integer getter by reference", k);
        break;
      }
      case 7: {  // real getter
        std::string k = key();
        double expected = m.reals[k];
        double v = 12345.0;
        if (p->getProp(k, v) != 0 || !same_bits(v, expected)) fail("real getter", k);
        break;
      }
      case 8: {  // file getter
        std::string k = key();
        FILE* sentinel = reinterpret_cast<FILE*>(0x1);
        FILE* f = sentinel;
        int result = p->getProp(k, f);
        if (k == "errfp") {
          if (result != 0 || f != m.errfp) fail("file getter", k);
        } else if (result != -1 || f != sentinel) {
          fail("file getter with a wrong key", k);
        }
        break;
      }
      case 9: {  // integer-array getter, then a write through the array
        std::string k = key();
        long* sentinel = reinterpret_cast<long*>(0x8);
        long* a = sentinel;
        int length = -7;
        int result = p->getProp(k, a, &length);
        if (k != "iopt") {
          if (result != -1 || a != sentinel || length != -7) fail("iopt getter, wrong key", k);
          break;
        }
        if (result != 0 || length != array_length || a == nullptr) fail("iopt getter", k);
        if (!m.iopt_address) m.iopt_address = a;
        if (a != m.iopt_address) fail("iopt moved", k);
        for (int i = 0; i < array_length; ++i)
          if (m.iopt_known[i] && a[i] != m.iopt[i]) fail("iopt entry", std::to_string(i));
        int at = input.ConsumeIntegralInRange<int>(0, array_length - 1);
        a[at] = m.iopt[at] = input.ConsumeIntegral<long>();
        m.iopt_known[at] = true;
        break;
      }
      case 10: {  // real-array getter, then a write through the array
        std::string k = key();
        double* sentinel = reinterpret_cast<double*>(0x8);
        double* a = sentinel;
        int length = -7;
        int result = p->getProp(k, a, &length);
        if (k != "ropt") {
          if (result != -1 || a != sentinel || length != -7) fail("ropt getter, wrong key", k);
          break;
        }
        if (result != 0 || length != array_length || a == nullptr) fail("ropt getter", k);
        if (!m.ropt_address) m.ropt_address = a;
        if (a != m.ropt_address) fail("ropt moved", k);
        for (int i = 0; i < array_length; ++i)
          if (m.ropt_known[i] && !same_bits(a[i], m.ropt[i])) fail("ropt entry", std::to_string(i));
        int at = input.ConsumeIntegralInRange<int>(0, array_length - 1);
        a[at] = m.ropt[at] = real();
        m.ropt_known[at] = true;
        break;
      }
      default:  // a fresh store in place of this one
        s.object = std::make_unique<my_PropObj>();
        s.model = Model();
        break;
    }
  }

  FuzzedDataProvider input;
  Store stores[2];
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halvane_fuzz::keep_report_stream();
  halvane_fuzz::scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each store owns the one error file it holds; destroyed, it leaves none open.
  const int descriptors = halvane_fuzz::open_descriptors();
  Sequence(data, size).run();
  if (halvane_fuzz::open_descriptors() != descriptors)
    halvane_fuzz::invariant_broken("property store: a file outlived its store", "");
  return 0;
}
