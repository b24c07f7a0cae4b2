#include "host/outputs/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/messages.h"

namespace host {

namespace {

// Paths still to remove if the process is interrupted. Fixed storage, so that
// the handler touches nothing but these bytes and unlink.
constexpr int kSlots = 4;
constexpr size_t kPathMax = 4096;
char pending[kSlots][kPathMax];
volatile sig_atomic_t pending_used[kSlots];

void remove_pending_and_reraise(int signal_number) {
  for (int i = 0; i < kSlots; ++i) {
    if (pending_used[i]) unlink(pending[i]);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Every signal whose default ends the process without a fault of its own
// (the faults SIGSEGV, SIGBUS, SIGFPE and SIGILL are left to the sanitizers
// and the debugger). A signal the process was started with ignored (nohup,
// a shell's trap '' XFSZ) stays ignored.
void install_handler_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGQUIT, SIGALRM, SIGUSR1,
                            SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF}) {
    struct sigaction before = {};
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = remove_pending_and_reraise;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

int remember(const std::string& path) {
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (!pending_used[i]) {
      std::memcpy(pending[i], path.c_str(), path.size() + 1);
      pending_used[i] = 1;
      return i;
    }
  }
  return -1;
}

void forget(int slot) {
  if (slot >= 0) pending_used[slot] = 0;
}

// How many links are followed before the target counts as a loop, as the kernel does.
constexpr int kMaxLinks = 40;

// The descriptor a path names when it is one: "/dev/fd/N" or "/proc/self/fd/N"
// (where /dev/stdout and /dev/stderr lead); -1 otherwise.
int descriptor_named(const std::string& path) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) != 0 || path.size() == length) continue;
    char* end = nullptr;
    const long number = std::strtol(path.c_str() + length, &end, 10);
    if (*end == '\0' && number >= 0 && number <= INT_MAX) return static_cast<int>(number);
  }
  return -1;
}

// Follows the symbolic links at the end of `path`: `end` becomes the first
// name that is no link (it need not exist), or `descriptor` the open
// descriptor a link leads to. False, with errno set, on a loop or a failure.
bool follow_links(const std::string& path, std::string& end, int& descriptor) {
  end = path;
  descriptor = -1;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    descriptor = descriptor_named(end);
    if (descriptor >= 0) return true;
    struct stat link;
    if (lstat(end.c_str(), &link) != 0) return errno == ENOENT;
    if (!S_ISLNK(link.st_mode)) return true;
    char buffer[PATH_MAX];
    const ssize_t length = readlink(end.c_str(), buffer, sizeof buffer);
    if (length < 0) return false;
    if (static_cast<size_t>(length) == sizeof buffer) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string to(buffer, static_cast<size_t>(length));
    const size_t slash = end.rfind('/');
    end = to[0] == '/' || slash == std::string::npos ? to : end.substr(0, slash + 1) + to;
  }
  errno = ELOOP;
  return false;
}

// The directory holding `path`, synced so that a rename into it lasts.
void sync_directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& target_path, std::string& error) {
  discard();
  name = target_path;
  int descriptor = -1;
  if (!follow_links(target_path, target, descriptor)) {
    target = target_path;
    error = format(messages::kCannotWrite, name.c_str(), std::strerror(errno));
    return false;
  }
  if (descriptor >= 0) {
    target = target_path;
    return open_in_place(descriptor, error);
  }
  struct stat existing;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    target = target_path;
    return open_in_place(-1, error);
  }
  // A file its user may not write (mode 0444, another's) is not replaced
  // behind the mode's back, though the directory would allow the rename.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    error = format(messages::kCannotWrite, name.c_str(), std::strerror(errno));
    return false;
  }

  std::string pattern = target + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = format(messages::kCannotWrite, name.c_str(), std::strerror(errno));
    return false;
  }
  if (exists) {
    // The replacement is the same file to everyone who used it: its owner (as
    // far as this user may give it) and its mode.
    if (existing.st_uid != geteuid() || existing.st_gid != getegid())
      (void)!fchown(fd, existing.st_uid, existing.st_gid);
    fchmod(fd, existing.st_mode & 07777);
  } else {
    // mkstemp makes the file private; give it the permissions a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  temporary = pattern;
  install_handler_once();
  slot = remember(temporary);
  stream = fdopen(fd, "w");
  if (stream == nullptr) {
    error = format(messages::kCannotWrite, name.c_str(), std::strerror(errno));
    close(fd);
    discard();
    return false;
  }
  return true;
}

bool OutputFile::open_in_place(int descriptor, std::string& error) {
  // An open descriptor is shared, not opened anew, so that what is written
  // there lands after what its owner wrote, not over it.
  const int fd = descriptor >= 0
                     ? fcntl(descriptor, F_DUPFD_CLOEXEC, 0)
                     : ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) stream = fdopen(fd, "w");
  if (stream == nullptr) {
    error = format(messages::kCannotWrite, name.c_str(), std::strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  in_place = true;
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (stream != nullptr) {
    bool failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
    int reason = failed ? errno : 0;
    // Synced before the rename, so that the name never leads to a file whose
    // content is still in flight. Devices and pipes have nothing to sync.
    if (!failed && !in_place && fsync(fileno(stream)) != 0) {
      failed = true;
      reason = errno;
    }
    if (std::fclose(stream) != 0 && !failed) {
      failed = true;
      reason = errno;
    }
    stream = nullptr;
    if (failed) {
      error = format(messages::kCannotWrite, name.c_str(), std::strerror(reason ? reason : EIO));
      discard();
      return false;
    }
  }
  if (in_place) {
    in_place = false;
    return true;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    error = format(messages::kCannotWrite, name.c_str(), std::strerror(errno));
    discard();
    return false;
  }
  sync_directory_of(target);
  forget(slot);
  slot = -1;
  temporary.clear();
  return true;
}

void OutputFile::discard() {
  if (stream != nullptr) {
    std::fclose(stream);
    stream = nullptr;
  }
  in_place = false;
  if (!temporary.empty()) {
    unlink(temporary.c_str());
    temporary.clear();
  }
  forget(slot);
  slot = -1;
}

}  // namespace host
