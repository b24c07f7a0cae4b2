#include "NumpyViews.h"

#include <vector>

namespace py = pybind11;

namespace halvane_python {

py::array_t<double> borrowed_array(double* data, std::initializer_list<py::ssize_t> shape,
                                   std::initializer_list<py::ssize_t> strides) {
  std::vector<py::ssize_t> bytes;
  for (py::ssize_t s : strides) bytes.push_back(s * static_cast<py::ssize_t>(sizeof(double)));
  // A base object makes NumPy leave the storage alone: it neither copies nor frees it.
  static py::handle no_owner = py::none().release();
  return py::array_t<double>(std::vector<py::ssize_t>(shape), bytes, data, no_owner);
}

py::array_t<double>& VectorViews::view(double* data, int n) {
  for (Entry& entry : entries) {
    if (entry.data == data && entry.n == n) return entry.array;
  }
  Entry& entry = entries[next];
  next = (next + 1) % kEntries;
  entry.data = data;
  entry.n = n;
  entry.array = borrowed_array(data, {n}, {1});
  if (!writable) entry.array.attr("flags").attr("writeable") = false;
  return entry.array;
}

void VectorViews::clear() {
  for (Entry& entry : entries) entry = Entry();
  next = 0;
}

}  // namespace halvane_python
