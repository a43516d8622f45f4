// A server that a test runs as a child process: started with its standard output on a pipe
// the test reads, and stopped as a service manager stops one, by its pid, so that a test
// leaves none running.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ServerProcess
{
  public:
    // `command` starts with the program's full path. Its standard error is `errorsTo` (a file,
    // made afresh) or, where empty, the test's own, so that its complaints show in the
    // test's log. Throws std::runtime_error when it cannot be started.
    explicit ServerProcess(const std::vector<std::string>& command,
                           const std::string& errorsTo = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The next line on its standard output, waiting at most `wait`; nothing when it ends or
    // the time is up first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds wait);
    // False once it has ended, which reaps it.
    bool Running();
    // SIGTERM, then SIGKILL if it has not ended within a few seconds; it is reaped. Returns
    // its exit status, 128 and the signal's number when a signal ended it, also when it had
    // ended before.
    int Stop();

  private:
    pid_t pid = -1;
    std::optional<int> exitStatus;
    int output = -1;
    std::string pending; // read from the pipe, not yet handed out as a line
};
