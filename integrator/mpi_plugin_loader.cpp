// Finds and opens libhalvane_mpi.so: beside the library that holds this code,
// then in ../lib beside the executable (tests link the solver statically),
// then, for the copy that tests in the build tree link only, in the build's
// own output folder. Fixed places only: no environment variable decides which
// code runs, and an installed library never looks in the build tree.
#include "integrator/mpi_plugin_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace cvode_classic {
namespace detail {
namespace {

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const HalvaneMpiTable* open_table(const std::string& folder) {
  if (folder.empty()) return nullptr;
  const std::string path = folder + kMpiPluginFile;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  using Entry = const HalvaneMpiTable* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(library, kMpiPluginEntry));
  const HalvaneMpiTable* table = entry ? entry() : nullptr;
  if (!table) dlclose(library);
  return table;
}

const HalvaneMpiTable* load() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&mpi_table), &info) && info.dli_fname) {
    if (const HalvaneMpiTable* table = open_table(folder_of(info.dli_fname))) return table;
  }
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length > 0) {
    exe[length] = '\0';
    if (const HalvaneMpiTable* table = open_table(folder_of(exe) + "../lib/")) return table;
  }
#ifdef HALVANE_MPI_PLUGIN_DIR
  return open_table(std::string(HALVANE_MPI_PLUGIN_DIR) + "/");
#else
  return nullptr;
#endif
}

}  // namespace

const HalvaneMpiTable* mpi_table() {
  static const HalvaneMpiTable* const table = load();
  return table;
}

}  // namespace detail
}  // namespace cvode_classic
