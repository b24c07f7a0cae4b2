// halvane-property-doc FILE: writes the generated parts of FILE
// (docs/properties.md) from the property schema, in place.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "property_doc.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: halvane-property-doc docs/properties.md\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "halvane-property-doc: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::vector<std::string> missing;
  const std::string filled = property_doc::fill(text.str(), property_doc::render(), missing);
  for (const std::string& name : missing)
    std::fprintf(stderr, "halvane-property-doc: %s has no markers for \"%s\"\n", argv[1],
                 name.c_str());
  std::ofstream out(argv[1], std::ios::trunc);
  out << filled;
  out.close();
  if (!out) {
    std::fprintf(stderr, "halvane-property-doc: cannot write %s\n", argv[1]);
    return 1;
  }
  return missing.empty() ? 0 : 1;
}
