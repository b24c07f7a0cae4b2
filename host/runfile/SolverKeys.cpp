#include "host/runfile/SolverKeys.h"

#include "component/linear_solver_table.h"

namespace host {

namespace {

struct KeyRow {
  const char* key;
  KeyType type;
};

constexpr KeyRow kKeys[] = {
    {"N", KeyType::Integer},
    {"maxl", KeyType::Integer},
    {"mupper", KeyType::Integer},
    {"mlower", KeyType::Integer},
    {"optIn", KeyType::Flag},
    {"PrintStats", KeyType::Flag},
    {"UseDefaultJac", KeyType::Flag},
    {"t0", KeyType::Real},
    {"reltol", KeyType::Real},
    {"abstol", KeyType::Real},
    {"delta", KeyType::Real},
    {"LinearSolver", KeyType::Word},
    {"lmm", KeyType::Word},
    {"iter", KeyType::Word},
    {"itol", KeyType::Word},
    {"itask", KeyType::Word},
    {"pretype", KeyType::Word},
    {"gs_type", KeyType::Word},
    {"errfp", KeyType::Word},
    {"iopt", KeyType::Table},
    {"ropt", KeyType::Table},
    {"LinearAlgebra", KeyType::Word},
    // Read by solve with itask NORMAL_TSTOP or ONE_STEP_TSTOP.
    {"tstop", KeyType::Real},
};

// The option words of the code keys the store converts itself; the linear
// solvers' come from their table.
struct WordsRow {
  const char* key;
  const char* words;
};
constexpr WordsRow kWords[] = {
    {"lmm", "ADAMS, BDF"},
    {"iter", "FUNCTIONAL, NEWTON"},
    {"itol", "SS, SV"},
    {"itask", "NORMAL, ONE_STEP, NORMAL_TSTOP, ONE_STEP_TSTOP"},
    {"pretype", "NONE, LEFT, RIGHT, BOTH"},
    {"gs_type", "MODIFIED_GS, CLASSICAL_GS"},
};

}  // namespace

std::string option_words(const std::string& key) {
  if (key == "LinearSolver") {
    std::string words;
    LinearSolverTable::for_each([&](auto row) {
      if (!words.empty()) words += ", ";
      words += decltype(row)::word;
    });
    return words;
  }
  for (const WordsRow& row : kWords) {
    if (key == row.key) return row.words;
  }
  return std::string();
}

KeyType solver_key_type(const std::string& key) {
  for (const KeyRow& row : kKeys) {
    if (key == row.key) return row.type;
  }
  return KeyType::Unknown;
}

bool known_index(const std::string& key, const std::string& index) {
  if (key == "iopt") return index == "MAXORD" || index == "MXSTEP" || index == "MXHNIL";
  if (key == "ropt") return index == "H0" || index == "HMAX" || index == "HMIN";
  return false;
}

const char* linear_solver_port(int code) { return LinearSolverTable::port_name_of(code); }

const char* linear_solver_word(int code) { return LinearSolverTable::word_of(code); }

}  // namespace host
