#pragma once

// Runs a part of a test as an ordinary user: root may write anywhere, so a folder closed to
// the program's user can only be shown without root's rights. The tests run as root here; the
// body then runs in a child process as "nobody" and hands back its answer as text.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace zz::test {

// What `body` answered: run as it is when this process is no root, else in a child as
// nobody; "pipe failed" or "child failed" when the child could not run it.
inline std::string as_unprivileged_user(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const std::string answer = body();
    [[maybe_unused]] auto n = ::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return answer;
}

}  // namespace zz::test
