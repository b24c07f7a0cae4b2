// docs/properties.md against the property schema it is written from.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ports/linear_solver_names.h"
#include "property_doc.h"

namespace {

std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PropertyDoc, TheGeneratedPartsMatchTheSchema) {
  const std::string path = std::string(HALVANE_SOURCE_DIR) + "/docs/properties.md";
  const std::string document = read(path);
  ASSERT_FALSE(document.empty()) << path;
  std::vector<std::string> missing;
  const std::string filled = property_doc::fill(document, property_doc::render(), missing);
  EXPECT_TRUE(missing.empty()) << "markers missing for " << missing.front();
  EXPECT_EQ(filled, document)
      << "docs/properties.md differs from the schema; run halvane-property-doc " << path;
}

// The README names the Krylov methods beside SPGMR in its prose: a new one
// must be named there too.
TEST(PropertyDoc, TheReadmeNamesEveryKrylovMethod) {
  const std::string readme = read(std::string(HALVANE_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty());
  const std::vector<const char*> words = linear_solvers::Rows::words_where([](auto row) {
    return linear_solvers::is_krylov<decltype(row)> &&
           decltype(row)::code != linear_solvers::Spgmr::code;
  });
  ASSERT_FALSE(words.empty());
  for (const char* word : words)
    EXPECT_NE(readme.find("`\"" + std::string(word) + "\"`"), std::string::npos) << word;
}

// The README lists every linear solver's word, in table order, and no other.
TEST(PropertyDoc, TheReadmeNamesEveryLinearSolver) {
  const std::string readme = read(std::string(HALVANE_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty());
  const std::vector<const char*> words =
      linear_solvers::Rows::words_where([](auto) { return true; });
  std::string list = "`LinearSolver` takes one of ";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? " and " : ", ";
    list += "`\"" + std::string(words[i]) + "\"`";
  }
  EXPECT_NE(readme.find(list + "\n"), std::string::npos) << "the README should say: " << list;
}

}  // namespace
