// Vector view: every operation is O(1) except copy_data, and none allocates;
// the bridge builds these on its stack for every callback.
#include "bridge/my_cca_vec.h"

#include <cstdio>

#include "bridge/view_messages.h"

int my_cca_vec::refuse_size() {
  std::printf("%s\n", bridge::messages::kVectorSizeMismatch);
  std::fflush(stdout);
  return -1;
}

int my_cca_vec::copy_data(cca_vec* source) {
  if (source == nullptr) return -1;
  if (source->get_size() != size) return -1;
  if (size <= 0) return 0;
  const double* from = source->get_data();
  // A positive size with nothing attached on either side has nowhere to read or write.
  if (from == nullptr || data == nullptr) return -1;
  for (int i = 0; i < size; ++i) data[i] = from[i];
  return 0;
}
