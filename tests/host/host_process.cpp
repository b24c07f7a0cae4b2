/*
 * Starts the host binary in a child process with its own arguments, environment, working directory
 * and optional memory cap, waits for it, and returns its exit status with the text of both
 * streams. The streams pass through files, read back only after the wait, so no pipe can fill up
 * and stall the child. The scratch directory methods let the tests place input files and inspect
 * what a run left behind.
 */
#include "host_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "support/address_space_limit.h"

extern char** environ;

namespace host_test {

void ScratchDirectory::write(const std::string& name, const std::string& text) const {
  std::ofstream out(file(name), std::ios::binary);
  out << text;
}

std::string ScratchDirectory::read(const std::string& name) const {
  return file_contents(file(name));
}

std::vector<std::string> ScratchDirectory::names() const {
  std::vector<std::string> found;
  if (DIR* dir = opendir(path().c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") found.push_back(name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  return found;
}

HostRun run_host(const std::vector<std::string>& arguments, const std::string& directory,
                 const std::vector<std::string>& environment, unsigned long address_space_bytes) {
  // The streams go to files outside the working directory, which the tests inspect.
  ScratchDirectory streams;
  const std::string out_path = streams.file("stdout");
  const std::string err_path = streams.file("stderr");

  std::vector<std::string> words = {HALVANE_HOST};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers borrow the buffers of `words`, which must not change until execve; the list
  // ends in a null pointer.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.push_back(*entry);
  for (const std::string& added : environment) {
    // The name keeps its "=", so "TMPDIR=x" replaces TMPDIR but leaves a variable such as TMPDIR2
    // in place.
    const std::string name = added.substr(0, added.find('=') + 1);
    variables.erase(std::remove_if(variables.begin(), variables.end(),
                                   [&name](const std::string& v) { return v.rfind(name, 0) == 0; }),
                    variables.end());
    variables.push_back(added);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || chdir(directory.c_str()) != 0) _exit(126);
    // Set in the child only, so the test process keeps its own limit.
    if (address_space_bytes != 0 && !address_space::limit_to(address_space_bytes)) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  HostRun run;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    // Status stays -1 when fork or waitpid fails.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.out = file_contents(out_path);
  run.err = file_contents(err_path);
  return run;
}

}  // namespace host_test
