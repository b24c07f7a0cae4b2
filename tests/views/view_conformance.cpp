// Behaviour every vector and matrix view must show: constructors, attaching
// someone else's storage without copying, the size guard and its line on
// standard output, copies between vector views, and destruction that frees
// nothing. The mismatch lines are spelled out: their bytes are the contract.
#include "views/view_conformance.h"

#include <vector>

#include "support/captured_output.h"

namespace {

// Each test builds views through the factories in its parameter, attaches local arrays, then
// checks the return code, the pointer and size the view reports, and the arrays themselves. The
// size must be recorded before storage is attached, because put_data accepts only a count equal to
// it. Calls whose output matters run inside capture_output, which separates the two kinds of
// refusal: put_data prints a line and returns -1, while copy_data returns -1 silently. The arrays
// belong to the tests and outlive the views' use of them.
constexpr const char* vector_mismatch_line = "Error: size of vector and input data don't agree\n";
constexpr const char* matrix_mismatch_line = "Error: size of matrix and input data don't agree\n";

// A vector view of another make, so that copy_data is seen to reach its source
// only through the interface.
class ForeignVec : public cca_vec {
 public:
  ForeignVec(double* p, int n) : p_(p), n_(n) {}
  double* get_data() override { return p_; }
  int get_size() override { return n_; }
  void set_size(int n) override { n_ = n; }
  int put_data(double* p, int n) override {
    if (n != n_) return -1;
    p_ = p;
    return 0;
  }
  // Always refuses, since this class serves only as a source; the view under test needs just
  // get_data and get_size from it.
  int copy_data(cca_vec*) override { return -1; }

 private:
  double* p_;
  int n_;
};

// A dense matrix as the integrator lays it out: N columns back to back in one
// block, and N pointers to them. Entry (i, j) is 10 * i + j.
struct ColumnMajorMatrix {
  // The pointers in columns aim into block, so block must not be resized afterwards, and a copy of
  // this struct would still point into the original's block. With n = 3, column 2 starts at
  // block[6], and entry (1, 2), which is 12, sits at block[7].
  explicit ColumnMajorMatrix(int n) : block(n * n), columns(n) {
    for (int j = 0; j < n; ++j) {
      columns[j] = &block[j * n];
      for (int i = 0; i < n; ++i) columns[j][i] = 10.0 * i + j;
    }
  }
  std::vector<double> block;
  std::vector<double*> columns;
};

}  // namespace

// Goes through the default constructor and set_size, so put_data sees matching sizes even when n
// is 0. A failed attach is reported with EXPECT because ASSERT needs a function returning void.
// The view only borrows p, so the caller keeps it alive.
std::unique_ptr<cca_vec> VecViewConformance::view_of(double* p, int n) {
  std::unique_ptr<cca_vec> view = make();
  view->set_size(n);
  EXPECT_EQ(view->put_data(p, n), 0);
  return view;
}

// ---- vector views: construction and attaching ------------------------------

TEST_P(VecViewConformance, DefaultViewHasSizeZeroAndNothingAttached) {
  const std::unique_ptr<cca_vec> view = make();
  EXPECT_EQ(view->get_size(), 0);
  EXPECT_EQ(view->get_data(), nullptr);
}

TEST_P(VecViewConformance, SizedViewRecordsTheSizeWithNothingAttached) {
  // The constructor keeps a negative size as given, neither clamping nor rejecting it.
  for (int n : {5, 0, 1, -3}) {
    SCOPED_TRACE(n);
    const std::unique_ptr<cca_vec> view = make_sized(n);
    EXPECT_EQ(view->get_size(), n);
    EXPECT_EQ(view->get_data(), nullptr);
  }
}

TEST_P(VecViewConformance, PutDataShowsTheCallersStorageItself) {
  double p[3] = {1.0, 2.0, 3.0};
  const std::unique_ptr<cca_vec> view = make();
  view->set_size(3);
  const CapturedOutput output = capture_output([&] { EXPECT_EQ(view->put_data(p, 3), 0); });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(view->get_data(), p);
  EXPECT_EQ(view->get_size(), 3);
  // Writing once through the view and once through the array shows that both names reach the same
  // memory; a private copy would fail one of the checks.
  view->get_data()[0] = -8.0;
  EXPECT_EQ(p[0], -8.0);
  p[2] = 9.0;
  EXPECT_EQ(view->get_data()[2], 9.0);
}

TEST_P(VecViewConformance, PutDataAttachesNullWithoutLookingAtIt) {
  double p[2] = {1.0, 2.0};
  const std::unique_ptr<cca_vec> view = view_of(p, 2);
  // The view already holds p, so null has to replace a real pointer here rather than merely leave
  // an empty view as it was.
  EXPECT_EQ(view->put_data(nullptr, 2), 0);
  EXPECT_EQ(view->get_data(), nullptr);
  const std::unique_ptr<cca_vec> empty = make();
  EXPECT_EQ(empty->put_data(nullptr, 0), 0);
  EXPECT_EQ(empty->get_data(), nullptr);
}

TEST_P(VecViewConformance, SizeMismatchPrintsOneLineAndKeepsTheEarlierStorage) {
  struct Case {
    int size;
    int count;
  };
  // The pair 3 and -3 fails a guard that compares magnitudes, and 1 with 0 shows that a count of
  // zero is a mismatch like the others, not a request to detach.
  const Case cases[] = {{3, 4}, {3, 2}, {0, 1}, {3, -3}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " vs " + std::to_string(c.count));
    // Size 0 still gets one element, because data() of an empty vector may be null and the later
    // pointer check would then not tell kept storage from none.
    std::vector<double> p(c.size > 0 ? c.size : 1, 1.5);
    double q[4] = {7.0, 7.0, 7.0, 7.0};
    const std::unique_ptr<cca_vec> view = view_of(p.data(), c.size);
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(view->put_data(q, c.count), -1); });
    EXPECT_EQ(output.out, vector_mismatch_line);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(view->get_data(), p.data());
    EXPECT_EQ(view->get_size(), c.size);
  }
  // With nothing attached yet, nothing is attached afterwards either.
  const std::unique_ptr<cca_vec> fresh = make_sized(2);
  double q[3] = {};
  const CapturedOutput output = capture_output([&] { EXPECT_EQ(fresh->put_data(q, 3), -1); });
  EXPECT_EQ(output.out, vector_mismatch_line);
  EXPECT_EQ(fresh->get_data(), nullptr);
}

TEST_P(VecViewConformance, SetSizeChangesOnlyTheRecordedSize) {
  double p[3] = {1.0, 2.0, 3.0};
  const std::unique_ptr<cca_vec> view = view_of(p, 3);
  // A size of 7 exceeds the three elements behind p, which is harmless because nothing is read
  // through the view. Sizes 0 and -1 must not detach the storage.
  for (int n : {7, 0, -1}) {
    SCOPED_TRACE(n);
    const CapturedOutput output = capture_output([&] { view->set_size(n); });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(view->get_size(), n);
    EXPECT_EQ(view->get_data(), p);
  }
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[1], 2.0);
  EXPECT_EQ(p[2], 3.0);
}

TEST_P(VecViewConformance, DestructionLeavesTheNumbersAsTheyAre) {
  // Heap storage: a view that freed it would be caught freeing memory it never owned.
  std::vector<double> numbers = {0.5, -1.0, 2.0};
  {
    const std::unique_ptr<cca_vec> view = view_of(numbers.data(), 3);
    view->get_data()[1] = 4.0;
  }
  EXPECT_EQ(numbers, (std::vector<double>{0.5, 4.0, 2.0}));
}

// ---- vector views: copy_data -----------------------------------------------

TEST_P(VecViewConformance, CopyDataCopiesExactlySizeElementsIntoTheShownStorage) {
  double from[3] = {1.0, 2.0, 3.0};
  double to[5] = {0.0, 0.0, 0.0, 9.0, 9.0};  // longer than the view shows
  const std::unique_ptr<cca_vec> source = view_of(from, 3);
  const std::unique_ptr<cca_vec> destination = view_of(to, 3);
  const CapturedOutput output =
      capture_output([&] { EXPECT_EQ(destination->copy_data(source.get()), 0); });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  // The two trailing nines lie past the view's size of 3, so a copy running too far would
  // overwrite them.
  EXPECT_EQ(std::vector<double>(to, to + 5), (std::vector<double>{1.0, 2.0, 3.0, 9.0, 9.0}));
  EXPECT_EQ(std::vector<double>(from, from + 3), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(destination->get_data(), to);
}

TEST_P(VecViewConformance, CopyDataTakesAnySourceThroughTheInterface) {
  double from[2] = {4.0, 5.0};
  double to[2] = {0.0, 0.0};
  // Code that cast the source to its own class instead of calling the interface would go wrong
  // with this one.
  ForeignVec source(from, 2);
  const std::unique_ptr<cca_vec> destination = view_of(to, 2);
  EXPECT_EQ(destination->copy_data(&source), 0);
  EXPECT_EQ(to[0], 4.0);
  EXPECT_EQ(to[1], 5.0);
}

TEST_P(VecViewConformance, CopyDataRefusesOtherSizesSilentlyAndCopiesNothing) {
  double from[4] = {1.0, 2.0, 3.0, 4.0};
  double to[3] = {7.0, 8.0, 9.0};
  const std::unique_ptr<cca_vec> destination = view_of(to, 3);
  // Neither a longer nor a shorter source is cut to the common length: 4 and 2 are both refused
  // against 3, and so is an empty source. The array from has four elements, so the largest view
  // stays within it.
  for (int n : {4, 2, 0}) {
    SCOPED_TRACE(n);
    const std::unique_ptr<cca_vec> source = view_of(from, n);
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(destination->copy_data(source.get()), -1); });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(std::vector<double>(to, to + 3), (std::vector<double>{7.0, 8.0, 9.0}));
  }
}

TEST_P(VecViewConformance, CopyDataBetweenEmptyViewsSucceedsAndCopiesNothing) {
  const std::unique_ptr<cca_vec> source = make();
  const std::unique_ptr<cca_vec> destination = make();
  // Both pointers are null here, yet the result is 0, so missing storage counts as a failure only
  // when there are elements to copy.
  EXPECT_EQ(destination->copy_data(source.get()), 0);
  EXPECT_EQ(destination->get_data(), nullptr);
}

TEST_P(VecViewConformance, CopyDataWithAPositiveSizeAndNothingAttachedTouchesNothing) {
  double numbers[2] = {1.0, 2.0};
  {
    SCOPED_TRACE("destination has nothing attached");
    const std::unique_ptr<cca_vec> source = view_of(numbers, 2);
    // Both sizes are 2, so the size comparison passes and only the missing pointer can cause the
    // refusal.
    const std::unique_ptr<cca_vec> destination = make_sized(2);
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(destination->copy_data(source.get()), -1); });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(destination->get_data(), nullptr);
  }
  {
    SCOPED_TRACE("source has nothing attached");
    const std::unique_ptr<cca_vec> source = make_sized(2);
    const std::unique_ptr<cca_vec> destination = view_of(numbers, 2);
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(destination->copy_data(source.get()), -1); });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
  }
  EXPECT_EQ(numbers[0], 1.0);
  EXPECT_EQ(numbers[1], 2.0);
}

TEST_P(VecViewConformance, CopyDataRunsFromTheFirstElementUpwards) {
  // Overlapping views: destination one place after the source. Copying from
  // element 0 upwards carries the first value along.
  double numbers[4] = {1.0, 2.0, 3.0, 4.0};
  const std::unique_ptr<cca_vec> source = view_of(numbers, 3);
  const std::unique_ptr<cca_vec> destination = view_of(numbers + 1, 3);
  // Each step reads what the one before it wrote: numbers[1] becomes 1, then numbers[2] takes that
  // 1, then numbers[3]. A copy that buffered the source, as memmove does, would give 1, 1, 2, 3
  // instead.
  EXPECT_EQ(destination->copy_data(source.get()), 0);
  EXPECT_EQ(std::vector<double>(numbers, numbers + 4), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
}

// ---- matrix views ----------------------------------------------------------

TEST_P(MatViewConformance, ConstructorsRecordTheOrderWithNothingAttached) {
  const std::unique_ptr<cca_mat> fresh = make();
  EXPECT_EQ(fresh->get_size(), 0);
  EXPECT_EQ(fresh->get_data(), nullptr);
  for (int n : {5, 0, -2}) {
    SCOPED_TRACE(n);
    const std::unique_ptr<cca_mat> view = make_sized(n);
    EXPECT_EQ(view->get_size(), n);
    EXPECT_EQ(view->get_data(), nullptr);
  }
}

TEST_P(MatViewConformance, AttachedMatrixIsIndexedColumnThenRow) {
  ColumnMajorMatrix matrix(3);
  const std::unique_ptr<cca_mat> view = make();
  view->set_size(3);
  const CapturedOutput output =
      capture_output([&] { EXPECT_EQ(view->put_data(matrix.columns.data(), 3), 0); });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(view->get_size(), 3);
  // Stops the test on a wrong pointer, because the loop below dereferences it.
  ASSERT_EQ(view->get_data(), matrix.columns.data());
  // Entries (0, 1) and (1, 0) hold 1 and 10, so swapped indices would show up at once.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(view->get_data()[j][i], 10.0 * i + j) << i << "," << j;
  // Writing entry (0, 2) lands in column 2 of the block.
  view->get_data()[2][0] = -1.0;
  EXPECT_EQ(matrix.block[2 * 3 + 0], -1.0);
}

TEST_P(MatViewConformance, SizeMismatchPrintsOneLineAndKeepsTheEarlierStorage) {
  ColumnMajorMatrix matrix(2);
  ColumnMajorMatrix other(3);
  const std::unique_ptr<cca_mat> view = make_sized(2);
  ASSERT_EQ(view->put_data(matrix.columns.data(), 2), 0);
  // With n = 3 the count fits the offered matrix but not the view, which shows that the guard goes
  // by the view's recorded order. One view serves all four refusals, so each must leave it intact
  // for the next.
  for (int n : {3, 1, 0, -2}) {
    SCOPED_TRACE(n);
    const CapturedOutput output =
        capture_output([&] { EXPECT_EQ(view->put_data(other.columns.data(), n), -1); });
    EXPECT_EQ(output.out, matrix_mismatch_line);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(view->get_data(), matrix.columns.data());
    EXPECT_EQ(view->get_size(), 2);
  }
}

TEST_P(MatViewConformance, SetSizeChangesOnlyTheRecordedOrder) {
  ColumnMajorMatrix matrix(2);
  const std::unique_ptr<cca_mat> view = make_sized(2);
  ASSERT_EQ(view->put_data(matrix.columns.data(), 2), 0);
  view->set_size(4);
  EXPECT_EQ(view->get_size(), 4);
  EXPECT_EQ(view->get_data(), matrix.columns.data());
  // The count 4 is accepted because it matches the order just set, although the attached matrix
  // had order 2.
  EXPECT_EQ(view->put_data(nullptr, 4), 0);  // null is attached unexamined
  EXPECT_EQ(view->get_data(), nullptr);
}

TEST_P(MatViewConformance, DestructionLeavesTheNumbersAsTheyAre) {
  ColumnMajorMatrix matrix(2);
  // The entries are copied beforehand for comparison, while the pointer array is remembered by
  // address only.
  const std::vector<double> before = matrix.block;
  double* const* columns_before = matrix.columns.data();
  {
    const std::unique_ptr<cca_mat> view = make_sized(2);
    ASSERT_EQ(view->put_data(matrix.columns.data(), 2), 0);
  }
  // A matrix view could damage the entries, the array of column pointers or the pointers in it, so
  // all three are checked; column 1 of order 2 begins at block[2].
  EXPECT_EQ(matrix.block, before);
  EXPECT_EQ(matrix.columns.data(), columns_before);
  EXPECT_EQ(matrix.columns[1], &matrix.block[2]);
}
