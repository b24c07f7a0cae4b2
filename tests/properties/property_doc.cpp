#include "property_doc.h"

#include <cstdio>
#include <string>

#include "component/linear_solver_statistics.h"
#include "properties/property_schema.h"

namespace property_doc {

namespace {

using properties::PropertyKey;
using properties::ValueType;

std::string code(const std::string& text) { return "`" + text + "`"; }

// A real as a reader writes it: 0.0, 1e-8, 1e200, 1073741000.0.
std::string real_text(double value) {
  if (value == 0.0) return "0.0";
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  std::string s = text;
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s.find('.') == std::string::npos ? s + ".0" : s;
  // No sign or leading zeros in the exponent: 1e-08 -> 1e-8, 1e+200 -> 1e200.
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  std::string sign;
  if (exponent[0] == '+' || exponent[0] == '-') {
    if (exponent[0] == '-') sign = "-";
    exponent = exponent.substr(1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent = exponent.substr(1);
  return mantissa + "e" + sign + exponent;
}

const char* type_text(ValueType type) {
  switch (type) {
    case ValueType::Integer:
      return "integer";
    case ValueType::Flag:
      return "flag";
    case ValueType::Real:
      return "real";
    case ValueType::Word:
      return "option word";
    case ValueType::FileName:
      return "file name";
    case ValueType::IndexedIntegers:
    case ValueType::IndexedReals:
      return "table";
    case ValueType::Reals:
      return "array";
  }
  return "";
}

std::string default_text(const PropertyKey& row) {
  switch (row.type) {
    case ValueType::Integer:
    case ValueType::Flag:
      return std::to_string(row.integer);
    case ValueType::Real:
      return real_text(row.real);
    case ValueType::Word:
      return code(row.text);
    case ValueType::FileName:
      return *row.text == '\0' ? "none" : code(row.text);
    case ValueType::IndexedIntegers:
    case ValueType::IndexedReals:
      return "";
    case ValueType::Reals:
      return "none";
  }
  return "";
}

// The words with their codes, then the schema's own words on the range.
std::string range_text(const PropertyKey& row) {
  std::string text;
  for (int i = 0; i < row.word_count; ++i) {
    if (!text.empty()) text += ", ";
    text += code(row.words[i].word) + " " + std::to_string(row.words[i].code);
  }
  if (*row.range != '\0') {
    if (!text.empty()) text += "; ";
    text += row.range;
  }
  return text;
}

bool is_array(const PropertyKey& row) {
  return row.type == ValueType::IndexedIntegers || row.type == ValueType::IndexedReals;
}

// Which TOML values reach which setter, and the keys of each.
std::string setters() {
  struct Setter {
    const char* toml;
    const char* setter;
    ValueType types[2];
  };
  const Setter rows[] = {
      {"string", "string setter", {ValueType::Word, ValueType::FileName}},
      {"integer", "integer setter", {ValueType::Integer, ValueType::Integer}},
      {"boolean or integer",
       "integer setter (true 1, false 0)",
       {ValueType::Flag, ValueType::Flag}},
      {"float (`1.0`, not `1`)", "real setter", {ValueType::Real, ValueType::Real}},
      {"table of entries by index name",
       "indexed setters",
       {ValueType::IndexedIntegers, ValueType::IndexedReals}},
      {"array of numbers (integers or floats)",
       "array setter (`PropArrays::setArray`)",
       {ValueType::Reals, ValueType::Reals}},
  };
  std::string text = "| TOML value | store setter | keys |\n|---|---|---|\n";
  for (const Setter& setter : rows) {
    std::string keys;
    for (const PropertyKey& row : properties::kPropertySchema) {
      if (!row.run_file || (row.type != setter.types[0] && row.type != setter.types[1])) continue;
      if (!keys.empty()) keys += ", ";
      keys += is_array(row) ? code("[solver." + std::string(row.key) + "]") : code(row.key);
    }
    text += std::string("| ") + setter.toml + " | " + setter.setter + " | " + keys + " |\n";
  }
  return text;
}

std::string property_table() {
  std::string text =
      "| key | type | default | meaning | range | a value outside the range | ranks agree |\n"
      "|---|---|---|---|---|---|---|\n";
  for (const PropertyKey& row : properties::kPropertySchema) {
    if (is_array(row)) continue;
    text += "| " + code(row.key) + " | " + type_text(row.type) + " | " + default_text(row) + " | " +
            row.description + " | " + range_text(row) + " | " + row.outside + " | " +
            (row.ranks_agree ? "yes" : "") + " |\n";
  }
  return text;
}

std::string optional_inputs() {
  std::string text =
      "| array | index | name | default | meaning; a value outside the range |\n"
      "|---|---|---|---|---|\n";
  for (const PropertyKey& row : properties::kPropertySchema) {
    if (!is_array(row)) continue;
    for (int i = 0; i < row.index_count; ++i) {
      const properties::OptionIndex& entry = row.indices[i];
      const std::string value = row.type == ValueType::IndexedIntegers
                                    ? std::to_string(static_cast<long>(entry.value))
                                    : real_text(entry.value);
      text += "| " + code(row.key) + " | " + std::to_string(entry.position) + " | " +
              code(entry.name) + " | " + value + " | " + entry.meaning + " |\n";
    }
  }
  return text;
}

// Each linear solver's block of iopt, by position, from its report lines.
std::string solver_statistics() {
  const int first = cvode_classic::DENSE_NJE;
  const int last = cvode_classic::SPGMR_LIW;
  std::string text = "| `LinearSolver` |";
  std::string rule = "|---|";
  for (int i = first; i <= last; ++i) {
    text += " " + std::to_string(i) + " |";
    rule += "---|";
  }
  text += "\n" + rule + "\n";
  linear_solvers::Rows::for_each([&](auto row) {
    const StatisticsBlock& block = linear_solver_statistics::block_of<decltype(row)>;
    std::vector<std::string> cells(last - first + 1);
    for (int i = 0; i < block.line_count; ++i) {
      std::string label = block.lines[i].label;  // "DENSE_NJE = "
      cells[block.lines[i].index - first] = label.substr(0, label.find(' '));
    }
    text += std::string("| ") + decltype(row)::word + " |";
    for (const std::string& cell : cells) text += cell.empty() ? " |" : " " + cell + " |";
    text += "\n";
  });
  return text;
}

}  // namespace

std::string begin_marker(const std::string& name) {
  return "<!-- begin " + name + ": generated, do not edit -->\n";
}
std::string end_marker(const std::string& name) { return "<!-- end " + name + " -->\n"; }

std::vector<Part> render() {
  return {{"setters", setters()},
          {"properties", property_table()},
          {"optional-inputs", optional_inputs()},
          {"solver-statistics", solver_statistics()}};
}

std::string fill(const std::string& document, const std::vector<Part>& parts,
                 std::vector<std::string>& missing) {
  std::string filled = document;
  for (const Part& part : parts) {
    const std::string begin = begin_marker(part.name);
    const std::string end = end_marker(part.name);
    const std::size_t from = filled.find(begin);
    const std::size_t to = from == std::string::npos ? from : filled.find(end, from);
    if (to == std::string::npos) {
      missing.push_back(part.name);
      continue;
    }
    filled.replace(from + begin.size(), to - from - begin.size(), part.text);
  }
  return filled;
}

}  // namespace property_doc
