// Conformance suites for the vector and matrix views, written once against the
// cca_vec and cca_mat interfaces. An implementation runs them by instantiating
// each suite with its constructors:
//   INSTANTIATE_TEST_SUITE_P(Mine, VecViewConformance,
//                            testing::Values(VecImplementation{"mine", &make, &make_sized}),
//                            ViewImplementationName<VecImplementation>);
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "ports/cca_mat.h"
#include "ports/cca_vec.h"

struct VecImplementation {
  const char* name;                    // names the test instances; letters, digits and '_' only
  std::unique_ptr<cca_vec> (*make)();  // the default constructor
  std::unique_ptr<cca_vec> (*make_sized)(int);  // the constructor with a size
};

struct MatImplementation {
  const char* name;
  std::unique_ptr<cca_mat> (*make)();
  std::unique_ptr<cca_mat> (*make_sized)(int);
};

inline void PrintTo(const VecImplementation& implementation, std::ostream* os) {
  *os << implementation.name;
}
inline void PrintTo(const MatImplementation& implementation, std::ostream* os) {
  *os << implementation.name;
}

template <class Implementation>
std::string ViewImplementationName(const testing::TestParamInfo<Implementation>& info) {
  return info.param.name;
}

class VecViewConformance : public testing::TestWithParam<VecImplementation> {
 protected:
  std::unique_ptr<cca_vec> make() { return GetParam().make(); }
  std::unique_ptr<cca_vec> make_sized(int n) { return GetParam().make_sized(n); }
  // A view of size n attached to p.
  std::unique_ptr<cca_vec> view_of(double* p, int n);
};

class MatViewConformance : public testing::TestWithParam<MatImplementation> {
 protected:
  std::unique_ptr<cca_mat> make() { return GetParam().make(); }
  std::unique_ptr<cca_mat> make_sized(int n) { return GetParam().make_sized(n); }
};
