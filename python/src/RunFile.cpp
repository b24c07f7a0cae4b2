#include "RunFile.h"

#include <hdf5.h>

#include <memory>

#include "host/Run.h"
#include "host/parallel/Parallel.h"
#include "host/runfile/RunPlan.h"

namespace halvane_python {

bool is_ensemble(const std::string& run_file) {
  host::RunPlan plan;
  std::string error;
  return host::read_run_file(run_file, plan, error) && plan.ensemble_cells > 0;
}

RunStatus run_host(const RunRequest& request) {
  // Under mpirun the process has MPI already, from mpi4py: its run is the ranks'.
  const std::unique_ptr<host::Parallel> parallel = host::join_parallel();
  RunStatus status;
  host::RunOptions options;
  options.run_file = request.run_file;
  options.h5_path = request.h5_path;
  options.csv_path = request.csv_path;
  options.lib_dirs = request.lib_dirs;
  options.parallel = parallel.get();
  options.failure = &status.failure;
  status.rank = parallel != nullptr ? parallel->rank() : 0;
  status.status = host::run(options);
  return status;
}

namespace {

// Closes an HDF5 handle at the end of its scope.
struct Handle {
  hid_t id;
  herr_t (*close)(hid_t);
  ~Handle() {
    if (id >= 0) close(id);
  }
};

bool read_dataset(hid_t file, const char* name, std::vector<double>& values,
                  std::vector<hsize_t>& dims) {
  Handle set{H5Dopen2(file, name, H5P_DEFAULT), H5Dclose};
  if (set.id < 0) return false;
  Handle space{H5Dget_space(set.id), H5Sclose};
  const int rank = H5Sget_simple_extent_ndims(space.id);
  if (rank < 1 || rank > 2) return false;
  dims.assign(rank, 0);
  H5Sget_simple_extent_dims(space.id, dims.data(), nullptr);
  hsize_t count = 1;
  for (hsize_t d : dims) count *= d;
  values.assign(count, 0.0);
  return count == 0 ||
         H5Dread(set.id, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
}

herr_t read_attribute(hid_t location, const char* name, const H5A_info_t*, void* data) {
  auto& contents = *static_cast<Hdf5Contents*>(data);
  Handle attribute{H5Aopen(location, name, H5P_DEFAULT), H5Aclose};
  if (attribute.id < 0) return -1;
  Handle type{H5Aget_type(attribute.id), H5Tclose};
  switch (H5Tget_class(type.id)) {
    case H5T_INTEGER: {
      int64_t value = 0;
      if (H5Aread(attribute.id, H5T_NATIVE_INT64, &value) < 0) return -1;
      contents.counters.emplace_back(name, value);
      break;
    }
    case H5T_FLOAT: {
      double value = 0.0;
      if (H5Aread(attribute.id, H5T_NATIVE_DOUBLE, &value) < 0) return -1;
      contents.reals.emplace_back(name, value);
      break;
    }
    case H5T_STRING: {
      std::string text(H5Tget_size(type.id), '\0');
      if (H5Aread(attribute.id, type.id, text.data()) < 0) return -1;
      contents.texts.emplace_back(name, text);
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace

bool read_hdf5(const std::string& path, Hdf5Contents& contents, std::string& error) {
  error = path + ": not an HDF5 file as halvane-host writes it";
  Handle file{H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose};
  if (file.id < 0) return false;
  std::vector<hsize_t> dims;
  if (!read_dataset(file.id, "t", contents.t, dims)) return false;
  if (!read_dataset(file.id, "y", contents.y, dims) || dims.size() != 2) return false;
  contents.n = static_cast<int>(dims[1]);
  if (!read_dataset(file.id, "max_norm", contents.max_norm, dims)) return false;
  if (H5Lexists(file.id, "dky", H5P_DEFAULT) > 0) {
    if (!read_dataset(file.id, "dky", contents.dky, dims)) return false;
    Handle set{H5Dopen2(file.id, "dky", H5P_DEFAULT), H5Dclose};
    Handle order{H5Aopen(set.id, "order", H5P_DEFAULT), H5Aclose};
    if (order.id < 0 || H5Aread(order.id, H5T_NATIVE_INT, &contents.derivative) < 0) return false;
  }
  hsize_t position = 0;
  if (H5Aiterate2(file.id, H5_INDEX_NAME, H5_ITER_INC, &position, read_attribute, &contents) < 0)
    return false;
  error.clear();
  return true;
}

}  // namespace halvane_python
