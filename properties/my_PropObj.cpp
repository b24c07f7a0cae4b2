// The property store. Option words are turned into codes as they arrive, so
// that a rejected word is reported on the spot and the readers see integers.
#include "properties/my_PropObj.h"

#include <cstddef>
#include <cstdio>
#include <utility>

#include "component/linear_solver_table.h"
#include "properties/store_messages.h"

namespace {

struct WordCode {
  const char* word;
  int code;
};

// The codes of itask, lmm, iter, itol, pretype, gs_type and LinearAlgebra are the integrator's
// own classic constants and reach it unchanged; the linear-solver codes are
// ours, one per row of the linear-solver table.
constexpr WordCode itask_words[] = {
    {"NORMAL", 0}, {"ONE_STEP", 1}, {"NORMAL_TSTOP", 2}, {"ONE_STEP_TSTOP", 3}};
constexpr WordCode lmm_words[] = {{"ADAMS", 0}, {"BDF", 1}};
constexpr WordCode iter_words[] = {{"FUNCTIONAL", 0}, {"NEWTON", 1}};
constexpr WordCode itol_words[] = {{"SS", 0}, {"SV", 1}};
constexpr WordCode pretype_words[] = {{"NONE", 0}, {"LEFT", 1}, {"RIGHT", 2}, {"BOTH", 3}};
constexpr WordCode gs_type_words[] = {{"MODIFIED_GS", 0}, {"CLASSICAL_GS", 1}};
// The dense and band solvers' kernels: the built-in ones, which give SUNDIALS'
// results to the last bit (also when the key is absent), or LAPACK's.
constexpr WordCode linear_algebra_words[] = {{"BUILTIN", 0}, {"LAPACK", 1}};

// Index names of the three optional inputs at the head of each array.
constexpr WordCode iopt_indices[] = {{"MAXORD", 0}, {"MXSTEP", 1}, {"MXHNIL", 2}};
constexpr WordCode ropt_indices[] = {{"H0", 0}, {"HMAX", 1}, {"HMIN", 2}};

// The keys whose string values are option words, with their converters.
struct CodeKey {
  const char* key;
  int (my_PropObj::*convert)(std::string);
};
constexpr CodeKey code_keys[] = {
    {"LinearSolver", &my_PropObj::set_type}, {"itask", &my_PropObj::set_itask},
    {"lmm", &my_PropObj::set_lmm},           {"iter", &my_PropObj::set_iter},
    {"itol", &my_PropObj::set_itol},         {"pretype", &my_PropObj::set_pretype},
    {"gs_type", &my_PropObj::set_gs_type},   {"LinearAlgebra", &my_PropObj::set_linear_algebra},
};

// One diagnostic: the texts back to back, a newline, a flush.
void write_line(const char* first, const char* second = "") {
  std::fputs(first, stderr);
  std::fputs(second, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The table position of a name, or -1. Comparison is exact: std::string's
// operator== also tells "DENSE" from a word with a NUL after "DENSE".
template <std::size_t N>
int find(const std::string& name, const WordCode (&table)[N]) {
  for (const WordCode& entry : table)
    if (name == entry.word) return entry.code;
  return -1;
}

enum class EmptyWord { rejected, accepted };

template <std::size_t N>
int convert(const std::string& word, const WordCode (&table)[N], const char* rejection,
            EmptyWord empty) {
  if (word.empty() && empty == EmptyWord::accepted) return my_PropObj::empty_word_code;
  const int code = find(word, table);
  if (code == -1) write_line(rejection, properties::messages::kMarkingUnusable);
  return code;
}

}  // namespace

// Defaults of the optional inputs, in the integrator's classic meaning: maximum
// order 5, at most 500 steps per call, 10 warnings that t + h == t, initial step
// estimated (0), no practical step limits. Entries 3.. are statistics, zeroed.
my_PropObj::my_PropObj()
    : errfp(nullptr),
      ropt(new double[option_array_length]()),
      iopt(new long[option_array_length]()) {
  iopt[0] = 5;
  iopt[1] = 500;
  iopt[2] = 10;
  ropt[0] = 0.0;
  ropt[1] = 1.0e200;
  ropt[2] = 0.0;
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
    if (key != entry.key) continue;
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
  if (key != "iopt") {
    write_line(properties::messages::kNoLongIndexedProperty);
    return -1;
  }
  const int position = find(index, iopt_indices);
  if (position == -1) {
    write_line(properties::messages::kNoIoptIndex);
    return -1;
  }
  iopt[position] = value;
  return 0;
}

int my_PropObj::setProp(std::string key, std::string index, double value) {
  if (key != "ropt") {
    write_line(properties::messages::kNoDoubleIndexedProperty);
    return -1;
  }
  const int position = find(index, ropt_indices);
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

int my_PropObj::set_type(std::string word) {
  const int code = LinearSolverTable::code_of(word);
  if (code == -1)
    write_line(properties::messages::kBadLinearSolver, properties::messages::kMarkingUnusable);
  return code;
}
int my_PropObj::set_itask(std::string word) {
  return convert(word, itask_words, properties::messages::kBadItask, EmptyWord::rejected);
}
int my_PropObj::set_lmm(std::string word) {
  return convert(word, lmm_words, properties::messages::kBadLmm, EmptyWord::rejected);
}
int my_PropObj::set_iter(std::string word) {
  return convert(word, iter_words, properties::messages::kBadIter, EmptyWord::accepted);
}
int my_PropObj::set_itol(std::string word) {
  return convert(word, itol_words, properties::messages::kBadItol, EmptyWord::rejected);
}
int my_PropObj::set_pretype(std::string word) {
  return convert(word, pretype_words, properties::messages::kBadPretype, EmptyWord::accepted);
}
int my_PropObj::set_gs_type(std::string word) {
  return convert(word, gs_type_words, properties::messages::kBadGsType, EmptyWord::accepted);
}
int my_PropObj::set_linear_algebra(std::string word) {
  return convert(word, linear_algebra_words, properties::messages::kBadLinearAlgebra,
                 EmptyWord::rejected);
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
