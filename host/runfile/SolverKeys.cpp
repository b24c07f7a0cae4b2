#include "host/runfile/SolverKeys.h"

#include "ports/linear_solver_names.h"
#include "properties/property_schema.h"

namespace host {

namespace {

// The keys a run file may set, as the property schema gives them.
const properties::PropertyKey* run_file_key(const std::string& key) {
  const properties::PropertyKey* row = properties::property_key(key);
  return row != nullptr && row->run_file ? row : nullptr;
}

}  // namespace

std::string option_words(const std::string& key) {
  const properties::PropertyKey* row = properties::property_key(key);
  std::string words;
  if (row == nullptr) return words;
  for (int i = 0; i < row->word_count; ++i) {
    if (!words.empty()) words += ", ";
    words += row->words[i].word;
  }
  return words;
}

KeyType solver_key_type(const std::string& key) {
  const properties::PropertyKey* row = run_file_key(key);
  if (row == nullptr) return KeyType::Unknown;
  switch (row->type) {
    case properties::ValueType::Integer:
      return KeyType::Integer;
    case properties::ValueType::Flag:
      return KeyType::Flag;
    case properties::ValueType::Real:
      return KeyType::Real;
    case properties::ValueType::Word:
    case properties::ValueType::FileName:
      return KeyType::Word;
    case properties::ValueType::IndexedIntegers:
    case properties::ValueType::IndexedReals:
      return KeyType::Table;
    case properties::ValueType::Reals:
      return KeyType::Array;
  }
  return KeyType::Unknown;
}

bool known_index(const std::string& key, const std::string& index) {
  const properties::PropertyKey* row = run_file_key(key);
  if (row == nullptr) return false;
  for (int i = 0; i < row->index_count; ++i) {
    if (index == row->indices[i].name) return true;
  }
  return false;
}

std::vector<std::string> solver_key_names() {
  std::vector<std::string> names;
  for (const properties::PropertyKey& row : properties::kPropertySchema) {
    if (row.run_file) names.emplace_back(row.key);
  }
  return names;
}

std::vector<std::string> index_names(const std::string& key) {
  std::vector<std::string> names;
  if (const properties::PropertyKey* row = run_file_key(key)) {
    for (int i = 0; i < row->index_count; ++i) names.emplace_back(row->indices[i].name);
  }
  return names;
}

std::vector<std::string> option_word_names(const std::string& key) {
  std::vector<std::string> names;
  if (const properties::PropertyKey* row = properties::property_key(key)) {
    for (int i = 0; i < row->word_count; ++i) names.emplace_back(row->words[i].word);
  }
  return names;
}

const char* linear_solver_port(int code) { return linear_solvers::Rows::port_name_of(code); }
bool linear_solver_port_on_request(int code) { return linear_solvers::Rows::on_request_of(code); }

const char* linear_solver_word(int code) { return linear_solvers::Rows::word_of(code); }

}  // namespace host
