// The property store: the whole solver configuration of one component as named
// integers (option words kept as their codes), reals, the integrator's error
// file and the two option arrays the integrator reads its optional inputs from
// and writes its statistics into.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "ports/PropArrays.h"
#include "ports/PropObj.h"

class my_PropObj : public virtual PropObj, public virtual PropArrays {
 public:
  // Entries in each option array: 0..2 are optional inputs, 3.. statistics.
  static constexpr int option_array_length = 40;

  // The code stored for an empty word under "iter", "pretype" or "gs_type".
  // Such a word is accepted without a line, so the code must not be -1, which
  // the component takes for a rejection. It lies outside every converter table
  // on purpose: the integrator refuses it (an unknown iteration in CVodeMalloc,
  // an unknown preconditioning or Gram-Schmidt kind in CVSpgmr) and says so on
  // its error file, instead of silently running some method nobody chose.
  static constexpr int empty_word_code = -2;

  my_PropObj();
  ~my_PropObj() override;
  my_PropObj(const my_PropObj&) = delete;
  my_PropObj& operator=(const my_PropObj&) = delete;

  // PropObj
  int setProp(std::string key, std::string value) override;
  int setProp(std::string key, int value) override;
  int setProp(std::string key, double value) override;
  int setProp(std::string key, std::string index, long value) override;
  int setProp(std::string key, std::string index, double value) override;
  int getProp(std::string key) override;
  int getProp(std::string key, int& value) override;
  int getProp(std::string key, double& value) override;
  int getProp(std::string key, FILE*& file) override;
  int getProp(std::string key, long*& array, int* length) override;
  int getProp(std::string key, double*& array, int* length) override;

  // PropArrays: "constraints", whose length must be the "N" stored now.
  int setArray(std::string key, const double* values, int length) override;
  int getArray(std::string key, const double*& values, int& length) override;

  // Option word to code, or -1 after one line on standard error.
  int set_type(std::string word);            // "LinearSolver"
  int set_itask(std::string word);           // "itask"
  int set_lmm(std::string word);             // "lmm"
  int set_iter(std::string word);            // "iter"
  int set_itol(std::string word);            // "itol"
  int set_pretype(std::string word);         // "pretype"
  int set_gs_type(std::string word);         // "gs_type"
  int set_linear_algebra(std::string word);  // "LinearAlgebra"
  // Opens the error file in mode "a+" and closes the one it replaces; an empty
  // name keeps the current one. The current one is closed with the store.
  void set_fp(std::string name);

 private:
  std::unordered_map<std::string, int> int_props;
  FILE* errfp;  // owned: opened by set_fp
  std::unordered_map<std::string, double> double_props;
  double* ropt;  // option_array_length entries, owned, fixed address
  long* iopt;    // option_array_length entries, owned, fixed address
  std::vector<double> constraints;  // empty, or one code per equation
};
