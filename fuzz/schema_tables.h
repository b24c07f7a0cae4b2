// The keys, option words and index names the fuzzers draw from, taken from
// the property schema, so that a key or word added there is fuzzed at once;
// each list ends with near misses the store must refuse.
#pragma once

#include <string>
#include <vector>

#include "properties/property_schema.h"

namespace halvane_fuzz {

// The schema's keys of the given types, in its order, then `near_misses`.
inline std::vector<std::string> schema_keys(std::initializer_list<properties::ValueType> types,
                                            std::initializer_list<const char*> near_misses = {}) {
  std::vector<std::string> keys;
  for (const properties::PropertyKey& row : properties::kPropertySchema) {
    for (properties::ValueType type : types) {
      if (row.type == type) keys.emplace_back(row.key);
    }
  }
  keys.insert(keys.end(), near_misses.begin(), near_misses.end());
  return keys;
}

// Every key of the schema, then `near_misses`.
inline std::vector<std::string> all_schema_keys(std::initializer_list<const char*> near_misses) {
  std::vector<std::string> keys;
  for (const properties::PropertyKey& row : properties::kPropertySchema) keys.emplace_back(row.key);
  keys.insert(keys.end(), near_misses.begin(), near_misses.end());
  return keys;
}

// Every option word of the schema, then `near_misses`.
inline std::vector<std::string> schema_words(std::initializer_list<const char*> near_misses) {
  std::vector<std::string> words;
  for (const properties::PropertyKey& row : properties::kPropertySchema) {
    for (int i = 0; i < row.word_count; ++i) words.emplace_back(row.words[i].word);
  }
  words.insert(words.end(), near_misses.begin(), near_misses.end());
  return words;
}

// Every index name of the option arrays, then `near_misses`.
inline std::vector<std::string> schema_indices(std::initializer_list<const char*> near_misses) {
  std::vector<std::string> names;
  for (const properties::PropertyKey& row : properties::kPropertySchema) {
    for (int i = 0; i < row.index_count; ++i) names.emplace_back(row.indices[i].name);
  }
  names.insert(names.end(), near_misses.begin(), near_misses.end());
  return names;
}

}  // namespace halvane_fuzz
