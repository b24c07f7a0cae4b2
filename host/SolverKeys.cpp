#include "host/SolverKeys.h"

namespace host {

namespace {

struct KeyRow {
  const char* key;
  KeyType type;
};

constexpr KeyRow kKeys[] = {
    {"N", KeyType::Integer},          {"maxl", KeyType::Integer}, {"mupper", KeyType::Integer},
    {"mlower", KeyType::Integer},     {"optIn", KeyType::Flag},   {"PrintStats", KeyType::Flag},
    {"UseDefaultJac", KeyType::Flag}, {"t0", KeyType::Real},      {"reltol", KeyType::Real},
    {"abstol", KeyType::Real},        {"delta", KeyType::Real},   {"LinearSolver", KeyType::Word},
    {"lmm", KeyType::Word},           {"iter", KeyType::Word},    {"itol", KeyType::Word},
    {"itask", KeyType::Word},         {"pretype", KeyType::Word}, {"gs_type", KeyType::Word},
    {"errfp", KeyType::Word},         {"iopt", KeyType::Table},   {"ropt", KeyType::Table},
};

// Linear-solver codes: the word and the uses port each needs.
struct LinearSolverRow {
  const char* word;
  const char* port;
};
constexpr LinearSolverRow kLinearSolvers[] = {
    {"DENSE", "DenseJacobian"}, {"BAND", "Band"}, {"DIAG", "Diag"}, {"SPGMR", "Spgmr"}};

struct WordsRow {
  const char* key;
  const char* words;
};
constexpr WordsRow kWords[] = {
    {"LinearSolver", "DENSE, BAND, DIAG, SPGMR"},
    {"lmm", "ADAMS, BDF"},
    {"iter", "FUNCTIONAL, NEWTON"},
    {"itol", "SS, SV"},
    {"itask", "NORMAL, ONE_STEP"},
    {"pretype", "NONE, LEFT, RIGHT, BOTH"},
    {"gs_type", "MODIFIED_GS, CLASSICAL_GS"},
};

}  // namespace

const char* option_words(const std::string& key) {
  for (const WordsRow& row : kWords) {
    if (key == row.key) return row.words;
  }
  return nullptr;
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

const char* linear_solver_port(int code) {
  return code >= 0 && code < 4 ? kLinearSolvers[code].port : nullptr;
}

const char* linear_solver_word(int code) {
  return code >= 0 && code < 4 ? kLinearSolvers[code].word : nullptr;
}

}  // namespace host
