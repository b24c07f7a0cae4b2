#include "host/outputs/OutputTargets.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/messages.h"

namespace host {

namespace {

// A file by its device and inode; one not there yet by its directory's and
// its own name in it.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string leaf;
  bool shared_device = false;  // a device or a pipe: writing it twice loses no file
};

Identity identity_of(const std::string& path) {
  Identity id;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.shared_device = S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
    return id;
  }
  const size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  id.leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (stat(directory.c_str(), &info) == 0) {
    id.device = info.st_dev;
    id.inode = info.st_ino;
  } else {
    id.leaf = path;  // neither exists: the names are all there is to compare
  }
  return id;
}

bool same(const Identity& a, const Identity& b) {
  return !a.shared_device && a.device == b.device && a.inode == b.inode && a.leaf == b.leaf;
}

// Whether `path` names, itself and not through a link, the regular file that
// standard output writes: the rename would put the output where the table
// went (over a log that `>>` appends to). /dev/stdout and /dev/fd/1 are
// links, and are written in place, after the table.
bool is_standard_output(const std::string& path) {
  struct stat out, named;
  return fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
         lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
         named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

}  // namespace

bool check_output_targets(const std::string& run_file, const std::vector<OutputTarget>& outputs,
                          std::string& error) {
  const Identity run = identity_of(run_file);
  std::vector<Identity> earlier;
  for (size_t i = 0; i < outputs.size(); ++i) {
    earlier.push_back(identity_of(outputs[i].path));
    if (outputs[i].path.empty()) continue;
    const Identity& id = earlier.back();
    if (is_standard_output(outputs[i].path)) {
      error = format(messages::kSameFile, outputs[i].option, outputs[i].path.c_str(),
                     messages::kStandardOutput);
      return false;
    }
    if (same(id, run)) {
      error = format(messages::kSameFile, outputs[i].option, outputs[i].path.c_str(),
                     messages::kTheRunFile);
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      if (!outputs[j].path.empty() && same(id, earlier[j])) {
        error = format(messages::kSameFile, outputs[i].option, outputs[i].path.c_str(),
                       outputs[j].option);
        return false;
      }
    }
  }
  return true;
}

}  // namespace host
