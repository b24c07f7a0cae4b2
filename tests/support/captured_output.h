// Runs a piece of code with standard output and standard error redirected at
// the file-descriptor level, and hands back the bytes written to each.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CapturedOutput {
  std::string out;
  std::string err;
};

template <class F>
CapturedOutput capture_output(F&& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  CapturedOutput captured;
  captured.err = testing::internal::GetCapturedStderr();
  captured.out = testing::internal::GetCapturedStdout();
  return captured;
}
