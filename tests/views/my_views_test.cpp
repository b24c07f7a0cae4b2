// Runs the view conformance suites on my_cca_vec and my_cca_mat.
#include <memory>

#include "bridge/my_cca_mat.h"
#include "bridge/my_cca_vec.h"
#include "views/view_conformance.h"

namespace {

// Each factory returns a new view behind an interface pointer, and the two instantiations pass the
// factories' addresses to the shared suites, whose tests then build their own views. The separate
// test at the end adds a null source for copy_data.
std::unique_ptr<cca_vec> make_vec() { return std::make_unique<my_cca_vec>(); }
std::unique_ptr<cca_vec> make_sized_vec(int n) { return std::make_unique<my_cca_vec>(n); }
std::unique_ptr<cca_mat> make_mat() { return std::make_unique<my_cca_mat>(); }
std::unique_ptr<cca_mat> make_sized_mat(int n) { return std::make_unique<my_cca_mat>(n); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Views, VecViewConformance,
                         testing::Values(VecImplementation{"my_cca_vec", &make_vec,
                                                           &make_sized_vec}),
                         ViewImplementationName<VecImplementation>);
INSTANTIATE_TEST_SUITE_P(Views, MatViewConformance,
                         testing::Values(MatImplementation{"my_cca_mat", &make_mat,
                                                           &make_sized_mat}),
                         ViewImplementationName<MatImplementation>);

TEST(my_cca_vec, CopyDataFromNoSourceRefusesAndTouchesNothing) {
  double numbers[2] = {1.0, 2.0};
  my_cca_vec view(2);
  // Attaching has to succeed first. If the view did not point at the numbers, finding them
  // unchanged after the refused copy would prove nothing about copy_data.
  ASSERT_EQ(view.put_data(numbers, 2), 0);
  EXPECT_EQ(view.copy_data(nullptr), -1);
  EXPECT_EQ(numbers[0], 1.0);
  EXPECT_EQ(numbers[1], 2.0);
}
