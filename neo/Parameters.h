// Parameter records: a named, described value with bounds. The records keep
// copies of every string they are given; the component reads only `value`.
#pragma once

#include <string>

#include "neo/visibility.h"

class NEO_API IntParameter {
 public:
  IntParameter(const char* name, const char* description, const char* label, int value, int lower,
               int upper);
  virtual ~IntParameter();
  std::string name, description, label;
  int value;
  int lower, upper;
};

class NEO_API DoubleParameter {
 public:
  DoubleParameter(const char* name, const char* description, const char* label, double value,
                  double lower, double upper);
  virtual ~DoubleParameter();
  std::string name, description, label;
  double value;
  double lower, upper;
};

class NEO_API BoolParameter {
 public:
  BoolParameter(const char* name, const char* description, const char* label, bool value);
  virtual ~BoolParameter();
  std::string name, description, label;
  bool value;
};

class NEO_API StringParameter {
 public:
  StringParameter(const char* name, const char* description, const char* label, const char* value);
  virtual ~StringParameter();
  StringParameter(const StringParameter&) = delete;
  StringParameter& operator=(const StringParameter&) = delete;
  std::string name, description, label;

 private:
  std::string text;  // owns the characters `value` points to

 public:
  const char* value;
};
