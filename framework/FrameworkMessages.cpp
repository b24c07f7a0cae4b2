// Fills in the framework's message formats.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "framework/FrameworkMessages.h"

namespace framework {

std::string formatMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatMessageV(format, args);
  va_end(args);
  return text;
}

std::string formatMessageV(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace framework
