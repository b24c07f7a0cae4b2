// NumPy arrays over the solver's own storage, handed to Python callables
// without copying a number. The solver keeps a handful of vectors for a
// whole integration, so the array over each is made once and found again by
// its address: a call of f costs no allocation once the first steps are done.
#pragma once

#include <pybind11/numpy.h>

#include <array>
#include <cstddef>

namespace halvane_python {

class VectorViews {
 public:
  // writable false: the array refuses writes (the solver's y, which f must
  // not change).
  explicit VectorViews(bool writable) : writable(writable) {}
  // A 1-D array of n doubles at data.
  pybind11::array_t<double>& view(double* data, int n);
  // Forgets every array: the storage they show is about to go.
  void clear();

 private:
  struct Entry {
    double* data = nullptr;
    int n = 0;
    pybind11::array_t<double> array;
  };
  static constexpr std::size_t kEntries = 16;
  bool writable;
  std::array<Entry, kEntries> entries;
  std::size_t next = 0;  // the entry a new address replaces
};

// An array over storage that belongs to someone else: shape and strides in
// doubles, no owner (the caller keeps the storage alive while it is used).
pybind11::array_t<double> borrowed_array(double* data, std::initializer_list<pybind11::ssize_t> shape,
                                         std::initializer_list<pybind11::ssize_t> strides);

}  // namespace halvane_python
