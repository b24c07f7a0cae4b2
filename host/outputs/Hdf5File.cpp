#include "host/outputs/Hdf5File.h"

#include <fcntl.h>
#include <hdf5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "host/messages.h"

namespace host {

static_assert(std::is_same<hid_t, int64_t>::value, "hid_t is held as int64_t");

namespace {

// One chunk is one output's row, or a part of it for very large N, so that
// reading one output time touches one chunk and a chunk stays a few MiB.
constexpr hsize_t kMaxChunkColumns = hsize_t(1) << 19;
constexpr unsigned kDeflateLevel = 4;

// The library's own error printing would add lines of its own; the host
// reports each failure in one line.
// And its clean-up at exit is left out: every file is closed before then,
// or its close failed (a full disk), after which the library's second try
// at exit cannot flush it either and crashes.
void silence_library() {
  static bool silenced = false;
  if (silenced) return;
  H5dont_atexit();  // before the first call that starts the library
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  silenced = true;
}

// Rows never written (those after a run stopped short, at a root or a stop
// time) read as NaN: the datasets' fill value, which costs no write and, in
// a chunked dataset, no storage.
hid_t filled_with_nan() {
  const hid_t properties = H5Pcreate(H5P_DATASET_CREATE);
  const double nan = std::nan("");
  if (properties >= 0 && H5Pset_fill_value(properties, H5T_NATIVE_DOUBLE, &nan) < 0) {
    H5Pclose(properties);
    return -1;
  }
  return properties;
}

hid_t matrix(hid_t file, const char* name, hsize_t rows, hsize_t columns) {
  const hsize_t dims[2] = {rows, columns};
  const hsize_t chunk[2] = {1, std::min(columns, kMaxChunkColumns)};
  const hid_t space = H5Screate_simple(2, dims, nullptr);
  const hid_t properties = filled_with_nan();
  hid_t set = -1;
  if (space >= 0 && properties >= 0 && H5Pset_chunk(properties, 2, chunk) >= 0 &&
      H5Pset_shuffle(properties) >= 0 && H5Pset_deflate(properties, kDeflateLevel) >= 0) {
    set = H5Dcreate2(file, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, properties, H5P_DEFAULT);
  }
  if (properties >= 0) H5Pclose(properties);
  if (space >= 0) H5Sclose(space);
  return set;
}

hid_t vector(hid_t file, const char* name, hsize_t rows) {
  const hid_t space = H5Screate_simple(1, &rows, nullptr);
  const hid_t properties = filled_with_nan();
  hid_t set = -1;
  if (space >= 0 && properties >= 0) {
    set = H5Dcreate2(file, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, properties, H5P_DEFAULT);
  }
  if (properties >= 0) H5Pclose(properties);
  if (space >= 0) H5Sclose(space);
  return set;
}

// A dataset of no rows yet, `columns` wide (0: one-dimensional), that grows
// by a row at a time; a chunk is one row, as in the output datasets.
hid_t growing(hid_t file, const char* name, hid_t type, hsize_t columns) {
  const int rank = columns > 0 ? 2 : 1;
  const hsize_t dims[2] = {0, columns};
  const hsize_t most[2] = {H5S_UNLIMITED, columns};
  const hsize_t chunk[2] = {hsize_t(rank == 2 ? 1 : 64),
                            std::max<hsize_t>(1, std::min(columns, kMaxChunkColumns))};
  const hid_t space = H5Screate_simple(rank, dims, most);
  const hid_t properties = H5Pcreate(H5P_DATASET_CREATE);
  hid_t set = -1;
  if (space >= 0 && properties >= 0 && H5Pset_chunk(properties, rank, chunk) >= 0) {
    set = H5Dcreate2(file, name, type, space, H5P_DEFAULT, properties, H5P_DEFAULT);
  }
  if (properties >= 0) H5Pclose(properties);
  if (space >= 0) H5Sclose(space);
  return set;
}

// Appends row `row` (the dataset has `row` rows) of count values of `type`.
bool append(hid_t set, hid_t type, hsize_t row, hsize_t count, const void* values) {
  hsize_t dims[2] = {row + 1, count};
  if (H5Dset_extent(set, dims) < 0) return false;
  const hid_t file_space = H5Dget_space(set);
  if (file_space < 0) return false;
  const int rank = H5Sget_simple_extent_ndims(file_space);
  const hsize_t start[2] = {row, 0};
  const hsize_t extent[2] = {1, count};
  const hsize_t memory_extent = rank == 2 ? count : 1;
  const hid_t memory_space = H5Screate_simple(1, &memory_extent, nullptr);
  bool ok = memory_space >= 0 &&
            H5Sselect_hyperslab(file_space, H5S_SELECT_SET, start, nullptr, extent, nullptr) >= 0 &&
            H5Dwrite(set, type, memory_space, file_space, H5P_DEFAULT, values) >= 0;
  if (memory_space >= 0) H5Sclose(memory_space);
  H5Sclose(file_space);
  return ok;
}

// Writes count values at [row, 0..count) of a 2-D dataset, or at [row] of a 1-D one.
bool write_at(hid_t set, int rank, hsize_t row, hsize_t count, const double* values) {
  const hid_t file_space = H5Dget_space(set);
  if (file_space < 0) return false;
  const hsize_t start[2] = {row, 0};
  const hsize_t extent[2] = {1, count};
  const hsize_t memory_extent = rank == 2 ? count : 1;
  const hid_t memory_space = H5Screate_simple(1, &memory_extent, nullptr);
  bool ok = memory_space >= 0 &&
            H5Sselect_hyperslab(file_space, H5S_SELECT_SET, start, nullptr, extent, nullptr) >= 0 &&
            H5Dwrite(set, H5T_NATIVE_DOUBLE, memory_space, file_space, H5P_DEFAULT, values) >= 0;
  if (memory_space >= 0) H5Sclose(memory_space);
  H5Sclose(file_space);
  return ok;
}

bool attribute(hid_t object, const char* name, hid_t type, const void* value) {
  const hid_t space = H5Screate(H5S_SCALAR);
  if (space < 0) return false;
  const hid_t attr = H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
  const bool ok = attr >= 0 && H5Awrite(attr, type, value) >= 0;
  if (attr >= 0) H5Aclose(attr);
  H5Sclose(space);
  return ok;
}

bool text_attribute(hid_t object, const char* name, const std::string& text) {
  const hid_t type = H5Tcopy(H5T_C_S1);
  if (type < 0) return false;
  // A fixed-length string of the text's own size (at least 1, which HDF5 needs).
  const bool ok = H5Tset_size(type, std::max<size_t>(text.size(), 1)) >= 0 &&
                  H5Tset_cset(type, H5T_CSET_UTF8) >= 0 &&
                  attribute(object, name, type, text.empty() ? "" : text.data());
  H5Tclose(type);
  return ok;
}

}  // namespace

Hdf5File::~Hdf5File() { discard(); }

bool Hdf5File::fail(std::string& error, const char* what) {
  error = format(messages::kCannotWrite, name.c_str(), what);
  discard();
  return false;
}

bool Hdf5File::open(const std::string& target, std::string& error) {
  discard();
  name = target;
  silence_library();
  if (!output.open(target, error)) return false;
  // Written in place, HDF5 would open an open regular file (/dev/stdout to a
  // file) anew and write it from its start, over what others wrote there.
  struct stat opened;
  if (output.written_in_place() && fstat(fileno(output.file()), &opened) == 0 &&
      S_ISREG(opened.st_mode)) {
    return fail(error, messages::kHdf5OpenFile);
  }
  // The library opens the file by name once more; a reason of the system's
  // (no descriptor left) is better said than the library's failure.
  const int probe = ::open(output.temporary_path().c_str(), O_RDWR | O_CLOEXEC);
  if (probe < 0) {
    const std::string reason = std::strerror(errno);
    return fail(error, reason.c_str());
  }
  close(probe);
  file = H5Fcreate(output.temporary_path().c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  if (file < 0) return fail(error, messages::kHdf5CannotOpen);
  return true;
}

bool Hdf5File::create(int n, size_t rows, int derivative, std::string& error) {
  columns = n;
  rows_ = rows;
  const hsize_t count = rows, width = static_cast<hsize_t>(n);
  times = vector(file, "t", count);
  solution = matrix(file, "y", count, width);
  norms = vector(file, "max_norm", count);
  if (times < 0 || solution < 0 || norms < 0) return fail(error, messages::kHdf5CannotCreate);
  if (derivative > 0) {
    derivatives = matrix(file, "dky", count, width);
    if (derivatives < 0 || !attribute(derivatives, "order", H5T_NATIVE_INT, &derivative)) {
      return fail(error, messages::kHdf5CannotCreate);
    }
  }
  return true;
}

bool Hdf5File::add_sensitivities(const std::vector<std::string>& parameters,
                                 std::string& error) {
  for (const std::string& parameter : parameters) {
    const std::string dataset = "dy_d" + parameter;
    const hid_t set = matrix(file, dataset.c_str(), rows_, static_cast<hsize_t>(columns));
    if (set < 0) return fail(error, messages::kHdf5CannotCreate);
    sensitivities.push_back(set);
  }
  return true;
}

bool Hdf5File::write_row(size_t row, double t, const double* y, double max_norm, const double* dky,
                         std::string& error, const double* dydp) {
  const hsize_t width = static_cast<hsize_t>(columns);
  bool ok = write_at(times, 1, row, 1, &t) && write_at(solution, 2, row, width, y) &&
            write_at(norms, 1, row, 1, &max_norm);
  if (ok && derivatives >= 0) {
    if (dky != nullptr) {
      ok = write_at(derivatives, 2, row, width, dky);
    } else {
      const std::vector<double> unknown(width, std::nan(""));
      ok = write_at(derivatives, 2, row, width, unknown.data());
    }
  }
  for (size_t p = 0; ok && dydp != nullptr && p < sensitivities.size(); ++p) {
    ok = write_at(sensitivities[p], 2, row, width, dydp + p * width);
  }
  return ok ? true : fail(error, messages::kHdf5CannotWrite);
}

bool Hdf5File::create_events(std::string& error) {
  const hsize_t width = static_cast<hsize_t>(columns);
  event_times = growing(file, "event_t", H5T_IEEE_F64LE, 0);
  event_states = growing(file, "event_y", H5T_IEEE_F64LE, width);
  event_norms = growing(file, "event_max_norm", H5T_IEEE_F64LE, 0);
  event_roots = growing(file, "event_root", H5T_STD_I32LE, 0);
  if (event_times < 0 || event_states < 0 || event_norms < 0 || event_roots < 0) {
    return fail(error, messages::kHdf5CannotCreate);
  }
  return true;
}

bool Hdf5File::write_event(double t, const double* y, double max_norm, int root,
                           std::string& error) {
  const hsize_t width = static_cast<hsize_t>(columns);
  const bool ok = append(event_times, H5T_NATIVE_DOUBLE, events, 1, &t) &&
                  append(event_states, H5T_NATIVE_DOUBLE, events, width, y) &&
                  append(event_norms, H5T_NATIVE_DOUBLE, events, 1, &max_norm) &&
                  append(event_roots, H5T_NATIVE_INT, events, 1, &root);
  if (!ok) return fail(error, messages::kHdf5CannotWrite);
  ++events;
  return true;
}

bool Hdf5File::describe(const std::string& run_file, const std::string& run_text,
                        const std::vector<std::pair<std::string, int64_t>>& counters,
                        const std::vector<std::pair<std::string, double>>& reals,
                        std::string& error) {
  bool ok =
      text_attribute(file, "run_file_name", run_file) && text_attribute(file, "run_file", run_text);
  for (const auto& [key, value] : counters) {
    ok = ok && attribute(file, key.c_str(), H5T_NATIVE_INT64, &value);
  }
  for (const auto& [key, value] : reals) {
    ok = ok && attribute(file, key.c_str(), H5T_NATIVE_DOUBLE, &value);
  }
  return ok ? true : fail(error, messages::kHdf5CannotWrite);
}

void Hdf5File::close_all() {
  for (int64_t* set : {&times, &solution, &norms, &derivatives, &event_times, &event_states,
                       &event_norms, &event_roots}) {
    if (*set >= 0) H5Dclose(*set);
    *set = -1;
  }
  for (int64_t set : sensitivities) H5Dclose(set);
  sensitivities.clear();
  if (file >= 0) H5Fclose(file);
  file = -1;
  events = 0;
}

bool Hdf5File::commit(std::string& error) {
  for (int64_t* set : {&times, &solution, &norms, &derivatives, &event_times, &event_states,
                       &event_norms, &event_roots}) {
    if (*set >= 0 && H5Dclose(*set) < 0) {
      *set = -1;
      return fail(error, messages::kHdf5CannotWrite);
    }
    *set = -1;
  }
  while (!sensitivities.empty()) {
    const int64_t set = sensitivities.back();
    sensitivities.pop_back();
    if (H5Dclose(set) < 0) return fail(error, messages::kHdf5CannotWrite);
  }
  const herr_t closed = H5Fclose(file);
  file = -1;
  if (closed < 0) return fail(error, messages::kHdf5CannotWrite);
  return output.commit(error);
}

void Hdf5File::discard() {
  close_all();
  output.discard();
}

}  // namespace host
