// docs/properties.md against the property schema it is written from.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
