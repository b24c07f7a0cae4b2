// The property store handed to drivers: named integer, real, file and array
// properties. Results are 0 for success and -1 for a rejected key or index,
// except where a setter returns the value or code it stored.
#pragma once

#include <cstdio>
#include <string>

#include "neo/visibility.h"

class NEO_API PropObj {
 public:
  virtual ~PropObj();
  // Option words become codes; "errfp" opens the error file.
  virtual int setProp(std::string key, std::string value) = 0;
  virtual int setProp(std::string key, int value) = 0;
  virtual int setProp(std::string key, double value) = 0;
  // "iopt" with "MAXORD", "MXSTEP" or "MXHNIL".
  virtual int setProp(std::string key, std::string index, long value) = 0;
  // "ropt" with "H0", "HMAX" or "HMIN".
  virtual int setProp(std::string key, std::string index, double value) = 0;
  virtual int getProp(std::string key) = 0;
  virtual int getProp(std::string key, int& value) = 0;
  virtual int getProp(std::string key, double& value) = 0;
  virtual int getProp(std::string key, FILE*& file) = 0;
  // The store's own 40-entry arrays, not copies.
  virtual int getProp(std::string key, long*& array, int* length) = 0;
  virtual int getProp(std::string key, double*& array, int* length) = 0;
};
