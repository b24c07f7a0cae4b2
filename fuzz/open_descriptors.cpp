#include "open_descriptors.h"

#include <dirent.h>

namespace halvane_fuzz {

int open_descriptors() {
  DIR* directory = opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  int count = 0;
  while (readdir(directory) != nullptr) ++count;
  closedir(directory);
  return count;  // the same entries (".", "..", the listing's own) every time
}

}  // namespace halvane_fuzz
