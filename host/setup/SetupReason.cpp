#include "host/setup/SetupReason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// The last line of text that holds more than blanks, before the first line
// that starts with `report` (when given).
std::string last_line(const std::string& text, const char* report = nullptr) {
  std::string last;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (report != nullptr && line.rfind(report, 0) == 0) break;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) last = line;
    start = end + 1;
  }
  return last;
}

std::string read_from(FILE* file, long offset) {
  std::string text;
  if (std::fseek(file, offset, SEEK_SET) != 0) return text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

long size_of(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long>(info.st_size);
}

}  // namespace

void SetupReason::catch_stream(FILE* stream, Caught& caught) {
  std::fflush(stream);
  if (caught.copy == nullptr) caught.copy = std::tmpfile();
  if (caught.copy != nullptr && caught.saved < 0)
    caught.saved = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
  if (caught.copy == nullptr || caught.saved < 0) return;
  caught.caught = dup2(fileno(caught.copy), fileno(stream)) >= 0;
}

std::string SetupReason::release(FILE* stream, Caught& caught) {
  if (!caught.caught) return std::string();
  std::fflush(stream);
  dup2(caught.saved, fileno(stream));
  caught.caught = false;
  // The stream wrote at the copy's end; most calls write nothing.
  const long end = static_cast<long>(lseek(fileno(caught.copy), 0, SEEK_END));
  if (end <= caught.from) return std::string();
  const std::string text = read_from(caught.copy, caught.from);
  caught.from = end;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  return text;
}

void SetupReason::begin(const std::string& file) {
  error_file = file;
  error_file_end = size_of(file);
  catch_stream(stdout, out);
}

std::string SetupReason::end(const char* report, bool wanted) {
  const std::string caught = release(stdout, out);
  if (!wanted) return std::string();
  const std::string on_out = last_line(caught, report);
  if (!error_file.empty()) {
    if (FILE* file = std::fopen(error_file.c_str(), "r")) {
      const std::string appended = read_from(file, error_file_end < 0 ? 0 : error_file_end);
      std::fclose(file);
      const std::string line = last_line(appended);
      if (!line.empty()) return line;
    }
  }
  return on_out;
}

SetupReason::~SetupReason() {
  release(stdout, out);
  if (out.saved >= 0) close(out.saved);
  if (out.copy != nullptr) std::fclose(out.copy);
}

}  // namespace host
