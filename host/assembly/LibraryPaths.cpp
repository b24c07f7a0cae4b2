#include "host/assembly/LibraryPaths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace host {

namespace {

std::string executable_directory() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string resolve_library(const std::string& name, const std::string& run_file_directory,
                            const std::vector<std::string>& directories) {
  if (name.find('/') != std::string::npos) {
    return name[0] == '/' ? name : run_file_directory + "/" + name;
  }
  for (const std::string& directory : directories) {
    const std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), F_OK) == 0) return candidate;
  }
  return name;
}

std::vector<std::string> library_directories(const std::vector<std::string>& from_options) {
  std::vector<std::string> directories = from_options;
  if (const char* list = std::getenv("HALVANE_LIB_DIR")) {
    std::string rest = list;
    size_t start = 0;
    while (start <= rest.size()) {
      const size_t colon = rest.find(':', start);
      const std::string entry =
          rest.substr(start, colon == std::string::npos ? colon : colon - start);
      if (!entry.empty()) directories.push_back(entry);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  const std::string bin = executable_directory();
  if (!bin.empty()) {
    // lib/ in a build tree; the library directory of the install, where that differs.
    std::vector<std::string> names = {"lib"};
    if (names[0] != HALVANE_INSTALL_LIBDIR) names.push_back(HALVANE_INSTALL_LIBDIR);
    for (const std::string& name : names) {
      char resolved[PATH_MAX];
      const std::string lib = bin + "/../" + name;
      directories.push_back(realpath(lib.c_str(), resolved) ? std::string(resolved) : lib);
    }
  }
  return directories;
}

std::string documentation_directory() {
  const std::string bin = executable_directory();
  if (!bin.empty()) {
    char resolved[PATH_MAX];
    const std::string docs = bin + "/../" HALVANE_INSTALL_DOCDIR;
    if (realpath(docs.c_str(), resolved) != nullptr) return resolved;
  }
  return HALVANE_SOURCE_DOCDIR;
}

}  // namespace host
