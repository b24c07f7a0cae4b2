// The array properties of the store handed out by get_PropObj: the same
// object as its PropObj, reached by narrowing it to this interface. The
// component reads them only from a store that offers it.
#pragma once

#include <string>

#include "neo/visibility.h"

class NEO_API PropArrays {
 public:
  virtual ~PropArrays();
  // Copies `length` values under `key` ("constraints"); length 0 empties it.
  // 0; -1 after one line on standard error for a key that takes no array, a
  // length other than the key's, a null array with a positive length or a
  // value the key does not take, keeping what it held.
  virtual int setArray(std::string key, const double* values, int length) = 0;
  // The values held under `key`, the store's own storage until the next
  // setArray: null and 0 while empty. 0; -1 after one line on standard error
  // for a key that takes no array, touching nothing.
  virtual int getArray(std::string key, const double*& values, int& length) = 0;
};
