// The solver's property keys as a run file may give them, and the TOML types
// each accepts. The type decides the setter: strings the string setter,
// integers and booleans the integer setter, floats the real setter. A value
// of another type would land under a key the solver never reads, so it is
// refused instead.
#pragma once

#include <string>
#include <vector>

namespace host {

enum class KeyType {
  Word,     // an option word or a file name: string
  Integer,  // integer
  Flag,     // boolean or integer
  Real,     // float
  Table,    // iopt, ropt: a table of entries by index name
  Array,    // constraints: an array of numbers
  Unknown,
};

KeyType solver_key_type(const std::string& key);
// For "iopt" and "ropt": whether the index name is one of the three.
bool known_index(const std::string& key, const std::string& index);

// The option words a word key takes, as a list for a message ("DENSE, BAND,
// DIAG, ..."); empty for a key that takes no option word.
std::string option_words(const std::string& key);

// The names a run file may give, from the property schema: the [solver]
// keys; the index names of "iopt" or "ropt"; the option words of a word key.
std::vector<std::string> solver_key_names();
std::vector<std::string> index_names(const std::string& key);
std::vector<std::string> option_word_names(const std::string& key);

// The uses port and the option word of a linear-solver code; null for a code
// no solver has.
const char* linear_solver_port(int code);
const char* linear_solver_word(int code);
// Whether that solver declares its uses port only when asked to (KLU's
// "Sparse", which the host asks for when the run file connects it).
bool linear_solver_port_on_request(int code);

}  // namespace host
