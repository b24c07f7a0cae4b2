// The parts of docs/properties.md that are written from the property schema
// and the linear solvers' table. Each part stands in the document between
//   <!-- begin NAME: generated, do not edit -->
// and
//   <!-- end NAME -->
// property_doc_test fails when they differ from what this renders;
// `halvane-property-doc docs/properties.md` writes them in place.
#pragma once

#include <string>
#include <vector>

namespace property_doc {

struct Part {
  std::string name;
  std::string text;  // the lines between the markers, each ended by a newline
};

// Every generated part, in the document's order.
std::vector<Part> render();

std::string begin_marker(const std::string& name);
std::string end_marker(const std::string& name);

// The document with every part's text put between its markers; `missing`
// receives the names of parts whose markers it lacks.
std::string fill(const std::string& document, const std::vector<Part>& parts,
                 std::vector<std::string>& missing);

}  // namespace property_doc
