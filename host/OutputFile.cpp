/*
 * Writes output to a temporary file beside the target and renames it into place on commit. open
 * records the temporary path in the object and in a process-wide table of slots, which the signal
 * handler walks to unlink leftovers. The destructor, a repeated open and the failures in commit
 * all go through discard, so an existing target is replaced only by the rename.
 */
#include "host/OutputFile.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // The signal is blocked while its own handler runs, so this one stays pending and takes its
  // default effect once the handler returns.
  raise(signal_number);
}

void install_handler_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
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
      // Raised only after the path is copied, since the handler unlinks whatever a raised flag
      // names.
      pending_used[i] = 1;
      return i;
    }
  }
  return -1;
}

void forget(int slot) {
  if (slot >= 0) pending_used[slot] = 0;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& target_path, std::string& error) {
  discard();
  target = target_path;
  std::string pattern = target + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = format(messages::kCannotWrite, target.c_str(), std::strerror(errno));
    return false;
  }
  // mkstemp makes the file private; give it the permissions a new file would get.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once; a mask of 022 gives the
  // file mode 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  temporary = pattern;
  install_handler_once();
  // With all slots taken or a path too long this is -1: writing goes on, but a signal then leaves
  // the file behind.
  slot = remember(temporary);
  stream = fdopen(fd, "w");
  if (stream == nullptr) {
    error = format(messages::kCannotWrite, target.c_str(), std::strerror(errno));
    close(fd);
    discard();
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (stream != nullptr) {
    const bool failed = std::ferror(stream) != 0;
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    if (failed || !closed) {
      error = format(messages::kCannotWrite, target.c_str(), std::strerror(errno ? errno : EIO));
      discard();
      return false;
    }
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    error = format(messages::kCannotWrite, target.c_str(), std::strerror(errno));
    discard();
    return false;
  }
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
  if (!temporary.empty()) {
    unlink(temporary.c_str());
    temporary.clear();
  }
  // The slot is released after the unlink, so a signal arriving in between still finds the path.
  forget(slot);
  slot = -1;
}

}  // namespace host
