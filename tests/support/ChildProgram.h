// Starting a program under test as a child process with the standard streams a test gives it,
// and reading what it says on standard error.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A started child, and the reading end of the pipe that is its standard error (the caller's to
// close); a pid of -1 when it could not be started.
struct Child {
  pid_t pid = -1;
  int errors = -1;
};

// Starts `program` with `arguments`. Its standard input and output are `input` and `output`, or
// /dev/null for -1; they stay the caller's. `prepare` runs in the child just before the program
// (limits, user, filters); the child ends with status 126 when it returns false and 127 when the
// program cannot be run.
inline Child StartChild(const std::string& program, const std::vector<std::string>& arguments,
                        int input, int output, const std::function<bool()>& prepare = nullptr) {
  // Built before the fork: a child of a threaded process should not allocate.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(input >= 0 ? input : nothing, STDIN_FILENO);
    dup2(output >= 0 ? output : nothing, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    if (prepare && !prepare()) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(errors[1]);
  if (pid < 0) {
    close(errors[0]);
    return {};
  }
  return {pid, errors[0]};
}

// Everything left to read from `fd`, up to its end.
inline std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace testsupport
